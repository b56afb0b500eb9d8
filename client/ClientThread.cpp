// The client's reader thread: its run state, its reads and hand-offs, and what a reply
// changes in the main window once handed over.
#include "ClientThread.h"

#include <cstddef>
#include <utility>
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

// A bound on one hand-off, so that the UI thread is back in its event loop soon.
constexpr std::size_t kMostRepliesPerHandOff = 2048;
constexpr std::size_t kMostLookAhead = 64 * 1024;  // bytes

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
    Reply.Clear();
    std::lock_guard<std::mutex> lock(state_->Mutex);
    state_->Reading = false;
    state_->Changed.notify_all();
  }
}

void TClientThread::ReadUntilIdle(uint64_t Generation) {
  std::vector<ChatCodec::TReply> replies;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(state_->Mutex);
      if (state_->IdleAsked || state_->Ending) return;
    }
    if (!Reply.Empty()) {
      // The turn after a reply cut short.
      Reply.Clear();
      continue;
    }
    if (!ReadReplyParts()) return;
    if (!Reply.Complete()) continue;
    replies.push_back(std::move(Reply));
    Reply.Clear();
    // Every further reply received whole already goes with it, also what the socket holds
    // meanwhile: none of these reads or receives waits.
    bool reading = true;
    TIdIOHandler* io = client_->IOHandler;
    while (reading && replies.size() < kMostRepliesPerHandOff) {
      if (!ChatCodec::HoldsWholeReply(io->Unread())) {
        // A reply longer than this (a long name list) is left to the reads that wait, so the
        // look ahead never scans one reply again and again.
        if (io->Unread().size() < kMostLookAhead && io->ReceiveHeld()) continue;
        break;
      }
      reading = ReadReplyParts();
      if (Reply.Complete()) replies.push_back(std::move(Reply));
      Reply.Clear();
    }
    if (!HandOff(Generation, replies) || !reading) return;
  }
}

bool TClientThread::ReadReplyParts() {
  try {
    ChatCodec::ReadReply(*client_->IOHandler, Reply);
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

bool TClientThread::HandOff(uint64_t Generation, std::vector<ChatCodec::TReply>& Replies) {
  {
    std::lock_guard<std::mutex> lock(state_->Mutex);
    if (state_->Generation != Generation) {
      Replies.clear();
      return false;
    }
    state_->HandOffApplied = false;
  }
  std::shared_ptr<RunState> state = state_;
  auto held = std::make_shared<std::vector<ChatCodec::TReply>>(std::move(Replies));
  Replies.clear();
  Queue([state, Generation, held] {
    // In the order read; a StopReading or stop made meanwhile drops the rest.
    for (const ChatCodec::TReply& reply : *held) {
      {
        std::lock_guard<std::mutex> lock(state->Mutex);
        if (state->Generation != Generation || state->Owner == nullptr) return;
      }
      ApplyReply(reply);
    }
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

void TClientThread::ProcessReply() { ApplyReply(Reply); }

void TClientThread::ApplyReply(const ChatCodec::TReply& Reply) {
  try {
    const bool swedish = IsSwedish();
    const String time = HourMinuteStr(Now());
    if (ChatCodec::IsListKind(Reply.Kind)) {
      frmMain->lbUsers->Items()->SetCommaText(Reply.Data);
      frmMain->SetUsersLabel();
      AddColoredLine(frmMain->RE_Messages, NoticeLine(swedish, Reply.Kind, Reply.Name, time),
                     clGreen, {});
      if (Reply.Kind == ChatProtocol::UserLoggedIn) DrawAttention(SoundLogIn, FlashLogIn);
      if (Reply.Kind == ChatProtocol::UserLoggedOut) DrawAttention(SoundLogOut, FlashLogOut);
    } else if (Reply.Kind == ChatProtocol::ChatRelay) {
      const bool own = UpperStr(Reply.Name) == UpperStr(LogInUserName);
      AddColoredLine(frmMain->RE_Messages, ChatLine(Reply.Name, Reply.Data, time),
                     own ? clMaroon : clNavy, {});
      if (!own) DrawAttention(SoundMessage, FlashMessage);
    }
  } catch (...) {
    // Swallowed: the rest of this reply is skipped and the reader goes on.
  }
}

}  // namespace tollo
