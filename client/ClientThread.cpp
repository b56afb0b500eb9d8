// The client's reader thread: its run state, its reads and hand-offs, and what a reply
// changes in the main window once handed over.
#include "ClientThread.h"

#include <cstddef>
#include <vector>

#include "ChatProtocol.h"
#include "Main.h"
#include "MainWindowRules.h"
#include "REVerkly.h"
#include "ReplyText.h"
#include "Verkly.h"
#include "forms/Strings.h"
#include "sockets/IdTCPClient.h"
#include "system/Beep.h"
#include "system/ForegroundWindow.h"
#include "system/MessageBox.h"

namespace tollo {

namespace {

bool IsListKind(const String& Kind) {
  return Kind == ChatProtocol::WelcomeList || Kind == ChatProtocol::UserLoggedIn ||
         Kind == ChatProtocol::UserLoggedOut;
}

// Beep, then flash, each as its setting says, only while the window is not in front.
void DrawAttention(bool Sound, bool Flash) {
  if (frmMain->Handle() == GetForegroundWindow()) return;
  if (Sound) MessageBeep(MB_OK);
  if (Flash) frmMain->TimerFlash->SetEnabled(true);
}

}  // namespace

TClientThread::TClientThread(TIdTCPClient* Client)
    : client_(Client), state_(std::make_shared<RunState>()) {
  state_->Owner = this;
}

TClientThread::~TClientThread() {
  // The body must be gone before the members it uses; the owner has normally waited already.
  Terminate();
  WaitFor();
  // A hand-off still queued must not find this object.
  std::lock_guard<std::mutex> lock(state_->Mutex);
  state_->Owner = nullptr;
}

void TClientThread::StartReading() {
  std::lock_guard<std::mutex> lock(state_->Mutex);
  if (state_->Ending || state_->Reading) return;
  state_->ReadAsked = true;
  state_->Changed.notify_all();
}

void TClientThread::StopReading() {
  std::unique_lock<std::mutex> lock(state_->Mutex);
  state_->ReadAsked = false;
  ++state_->Generation;  // a pending hand-off is answered: it will not be applied
  if (!state_->Reading) return;
  state_->IdleAsked = true;
  state_->Changed.notify_all();
  // Short: the connection is closed, so the reader's read fails at once.
  state_->Changed.wait(lock, [this] { return !state_->Reading; });
  state_->IdleAsked = false;
}

void TClientThread::TerminatedSet() {
  std::lock_guard<std::mutex> lock(state_->Mutex);
  state_->Ending = true;
  ++state_->Generation;
  state_->Changed.notify_all();
}

bool TClientThread::FieldsEmpty() const {
  return ReplyKind.empty() && ReplyName.empty() && ReplyData.empty();
}

void TClientThread::ClearFields() {
  ReplyKind.clear();
  ReplyName.clear();
  ReplyData.clear();
}

void TClientThread::Execute() {
  // Thread: the client's reader, from start-up to exit.
  for (;;) {
    uint64_t generation;
    {
      std::unique_lock<std::mutex> lock(state_->Mutex);
      state_->Changed.wait(lock, [this] { return state_->Ending || state_->ReadAsked; });
      if (state_->Ending) return;
      state_->ReadAsked = false;
      state_->Reading = true;
      generation = state_->Generation;
    }
    ReadUntilIdle(generation);
    ClearFields();
    std::lock_guard<std::mutex> lock(state_->Mutex);
    state_->Reading = false;
    state_->Changed.notify_all();
  }
}

void TClientThread::ReadUntilIdle(uint64_t Generation) {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(state_->Mutex);
      if (state_->IdleAsked || state_->Ending) return;
    }
    if (!FieldsEmpty()) {
      // The turn after a hand-off or a reply cut short.
      ClearFields();
      continue;
    }
    if (!ReadReplyParts()) return;
    if (!ReplyKind.empty() && !ReplyName.empty() && !ReplyData.empty() && !HandOff(Generation)) {
      return;
    }
  }
}

bool TClientThread::ReadReplyParts() {
  TIdIOHandler* io = client_->IOHandler;
  try {
    ReplyKind = io->ReadLn();
    if (ReplyKind.empty()) return true;
    ReplyName = io->ReadLn();
    if (ReplyName.empty()) return true;
    if (IsListKind(ReplyKind)) {
      std::vector<String> names;
      std::size_t characters = 0;
      for (;;) {
        String line = io->ReadLn();
        if (line.empty() || line == ChatProtocol::ListEnd) break;
        characters += line.size();
        // A failed read: the reply is dropped and the next turn reads on from here.
        if (names.size() == ChatProtocol::MaxListNames ||
            characters > ChatProtocol::MaxListCharacters)
          return true;
        names.push_back(std::move(line));
      }
      ReplyData = StringsToCommaText(names);
    } else {
      ReplyData = io->ReadString(io->ReadInt32());
    }
    return true;
  } catch (const EIdReadTimeout&) {
    return true;  // a stalled count or text: the next turn drops what was read
  } catch (const EIdCountTooLarge&) {
    return true;  // more than a client sends, or a stream out of step: read on by the rules
  } catch (const EIdReadLnMaxLineLengthExceeded&) {
    client_->Disconnect();
    return false;
  } catch (...) {
    return false;  // closed or broken: idle until the next log-in
  }
}

bool TClientThread::HandOff(uint64_t Generation) {
  {
    std::lock_guard<std::mutex> lock(state_->Mutex);
    if (state_->Generation != Generation) return false;
    state_->HandOffApplied = false;
  }
  std::shared_ptr<RunState> state = state_;
  Queue([state, Generation] {
    TClientThread* owner;
    {
      std::lock_guard<std::mutex> lock(state->Mutex);
      if (state->Generation != Generation || state->Owner == nullptr) return;
      owner = state->Owner;
    }
    owner->ProcessReply();
    std::lock_guard<std::mutex> lock(state->Mutex);
    state->HandOffApplied = true;
    state->Changed.notify_all();
  });
  std::unique_lock<std::mutex> lock(state_->Mutex);
  state_->Changed.wait(lock,
                       [&] { return state_->HandOffApplied || state_->Generation != Generation; });
  return state_->Generation == Generation;
}

// --- What a reply changes in the main window (UI thread, during a hand-off) ---

void TClientThread::ProcessReply() {
  try {
    const bool swedish = IsSwedish();
    const String time = HourMinuteStr(Now());
    if (IsListKind(ReplyKind)) {
      frmMain->lbUsers->Items()->SetCommaText(ReplyData);
      frmMain->lblUsers->SetCaption(UsersCaption(swedish, frmMain->lbUsers->Count()));
      AddColoredLine(frmMain->RE_Messages, NoticeLine(swedish, ReplyKind, ReplyName, time), clGreen,
                     {});
      if (ReplyKind == ChatProtocol::UserLoggedIn) DrawAttention(SoundLogIn, FlashLogIn);
      if (ReplyKind == ChatProtocol::UserLoggedOut) DrawAttention(SoundLogOut, FlashLogOut);
    } else if (ReplyKind == ChatProtocol::ChatRelay) {
      const bool own = UpperStr(ReplyName) == UpperStr(LogInUserName);
      AddColoredLine(frmMain->RE_Messages, ChatLine(ReplyName, ReplyData, time),
                     own ? clMaroon : clNavy, {});
      if (!own) DrawAttention(SoundMessage, FlashMessage);
    }
  } catch (...) {
    // Swallowed: the rest of this reply is skipped and the reader goes on.
  }
}

}  // namespace tollo
