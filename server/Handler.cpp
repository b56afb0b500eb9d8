#include "Handler.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Broadcast.h"
#include "ChatConnection.h"
#include "ChatCodec.h"
#include "ChatProtocol.h"
#include "LogLines.h"
#include "Verkly.h"

namespace tollos {

namespace {

// Most posts of one sender relayed in one pass, and the most bytes of their relays: bounds
// what one sender holds the lock for and what waits before its first post goes out.
constexpr std::size_t kMostPostsAtOnce = 64;
constexpr std::size_t kMostRelayBytesAtOnce = 16 * 1024;

// The refusal of a handshake step: "N/A", then the close.
bool Refuse(TIdContext& AContext) {
  AContext.Connection->IOHandler->WriteLn(ChatProtocol::RefuseReply);
  AContext.Connection->Disconnect();
  return false;
}

// The name step's check, under the lock.
bool NameTaken(TIdContext& AContext, const String& UserName) {
  bool taken = false;
  TBroadcast::Run(AContext, [&](TBroadcast&) { taken = NameLoggedIn(UserName); });
  return taken;
}

// What one read of posts took, and how the read ended: the relays of the posts that came
// whole (and their texts, for the log), and whether a read failed after them.
struct TPostBatch {
  TIdMessageBytes Relay;
  std::vector<String> Texts;
  bool ReadFailed = false;
};

// After a ChatPost line: its post, and those that have already arrived whole behind it, up
// to the bounds of one pass.
TPostBatch ReadPosts(TIdIOHandler& IO, const String& UserName) {
  TPostBatch batch;
  try {
    for (;;) {
      String text = ChatCodec::ReadChatPostText(IO);
      ChatCodec::AddChatRelay(batch.Relay, UserName, text);
      batch.Texts.push_back(std::move(text));
      if (batch.Texts.size() >= kMostPostsAtOnce || batch.Relay.Size() >= kMostRelayBytesAtOnce ||
          !ChatCodec::HoldsChatPost(IO))
        break;
      IO.ReadLn();  // the next post's line, received already
    }
  } catch (...) {
    batch.ReadFailed = true;  // the posts read whole are still relayed
  }
  return batch;
}

// One pass under the lock: the log lines, then the relays to everybody, sender included.
// An error that escapes it reaches the caller.
void Relay(TfrmMain& Form, TThreadsAndUsers& Own, TPostBatch& Batch) {
  TBroadcast::Run(*Own.Context, [&](TBroadcast& pass) {
    // Stamped under the lock, so the log's times run in the order of its lines.
    const TDateTime now = Now();
    LogColor = clNavy;
    for (const String& text : Batch.Texts) {
      LogText = ChatLogLine(now, Own.UserName, text);
      Form.FlushLogLine();
    }
    pass.QueueToEveryone(Batch.Relay);
  });
}

}  // namespace

bool NameLoggedIn(const String& Name) {
  String wanted = UpperStr(Name);
  return std::any_of(UsersList->begin(), UsersList->end(), [&](const TThreadsAndUsers* User) {
    return UpperStr(User->UserName) == wanted;
  });
}

std::vector<String> UserNames() {
  std::vector<String> names;
  names.reserve(UsersList->size());
  for (const TThreadsAndUsers* user : *UsersList) names.push_back(user->UserName);
  return names;
}

bool Handshake(TIdContext& AContext, String& UserName) {
  TIdTCPConnection* connection = AContext.Connection;
  TIdIOHandler* io = connection->IOHandler;
  try {
    SetUpChatConnection(io);
    if (ServerPassword.Get().empty()) return Refuse(AContext);
    io->WriteLn(ChatProtocol::AcceptReply);

    UserName = io->ReadLn();
    if (UserName.empty() || UserName == ChatProtocol::ListEnd ||
        UserName.size() > ChatProtocol::MaxNameLength)
      return Refuse(AContext);
    if (NameTaken(AContext, UserName)) return Refuse(AContext);
    io->WriteLn(ChatProtocol::AcceptReply);

    String password = io->ReadLn();
    if (password.empty() || password != ServerPassword.Get()) return Refuse(AContext);
    io->WriteLn(ChatProtocol::AcceptReply);

    if (io->ReadLn() == ChatProtocol::ReadyAck) return true;
  } catch (...) {
  }  // Dropped: closed without a reply.
  connection->Disconnect();
  return false;
}

bool Join(TfrmMain& Form, TThreadsAndUsers& Own, const String& PeerAddress) {
  bool joined = false;
  try {
    TBroadcast::Run(*Own.Context, [&](TBroadcast& pass) {
      // Checked once more: another connection may have joined with the name meanwhile.
      if (NameLoggedIn(Own.UserName)) return;
      UsersList->push_back(&Own);
      joined = true;
      Form.UpdateUserList();
      LogColor = clGreen;
      LogText = JoinLogLine(IsSwedish(), Now(), Own.UserName, PeerAddress);
      Form.FlushLogLine();
      std::vector<String> names = UserNames();
      TIdMessageBytes loggedIn =
          ChatCodec::NameListMessage(ChatProtocol::UserLoggedIn, Own.UserName, names);
      TIdMessageBytes welcome =
          ChatCodec::NameListMessage(ChatProtocol::WelcomeList, Own.UserName, names);
      // The newcomer is last, so every other user's UserLoggedIn is queued before its
      // WelcomeList.
      for (TThreadsAndUsers* user : *UsersList)
        pass.Queue(*user, user == &Own ? welcome : loggedIn);
    });
  } catch (...) {
  }  // The join stands as far as it got; the relay loop goes on.
  return joined;
}

void RelayPosts(TfrmMain& Form, TThreadsAndUsers& Own) {
  TIdTCPConnection* connection = Own.Context->Connection;
  TIdIOHandler& io = *connection->IOHandler;
  // Reads without the lock. The posts that have already arrived whole go out together, in
  // the order they came: one pass under the lock and one queue entry per recipient.
  try {
    while (connection->Connected()) {
      if (!ChatCodec::IsChatPost(io.ReadLn())) continue;
      TPostBatch batch = ReadPosts(io, Own.UserName);
      if (!batch.Texts.empty()) Relay(Form, Own, batch);
      if (batch.ReadFailed) return;
    }
  } catch (...) {
  }  // A failed line read, or an error that escaped a relay, ends the loop: the user leaves.
}

void Leave(TfrmMain& Form, TThreadsAndUsers& Own, const String& PeerAddress) {
  try {
    TBroadcast::Run(*Own.Context, [&](TBroadcast& pass) {
      try {
        if (auto entry = std::find(UsersList->begin(), UsersList->end(), &Own);
            entry != UsersList->end())
          UsersList->erase(entry);
        Form.UpdateUserList();
        LogColor = clGreen;
        LogText = LeaveLogLine(IsSwedish(), Now(), Own.UserName, PeerAddress);
        Form.FlushLogLine();
        TIdMessageBytes loggedOut =
            ChatCodec::NameListMessage(ChatProtocol::UserLoggedOut, Own.UserName, UserNames());
        pass.QueueToEveryone(loggedOut);
      } catch (...) {
      }  // The leave is done as far as it got.
    });
  } catch (...) {
  }  // Nothing of it ran: the lock could not take the pass.
}

}  // namespace tollos
