// The real TolloS program, in a fresh folder with its settings file beside it, against real
// clients; closed the way the system closes a program.
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "ChatPeer.h"
#include "INIVerkly.h"
#include "ServerProcess.h"
#include "system/ProtectionKey.h"

namespace tollos_test {
namespace {

class RealServer : public ::testing::Test {
 protected:
  void TearDown() override { SetProtectionKeyFolderForTests(previousKeyFolder_); }

  void Start() {
    server_ =
        std::make_unique<ServerProcess>(TOLLOS_BINARY, "[Main]\nState=Normal\nPassword=secret\n");
    ASSERT_TRUE(server_->Ok()) << "the server does not listen";
    // The test reads the protected password with the server's key.
    previousKeyFolder_ = SetProtectionKeyFolderForTests(FromUtf8(server_->KeyFolder()));
    // It listens before its window has read the password, and refuses until then. An
    // unfinished handshake is dropped silently.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto probe = ChatPeer::Connect(); probe && probe->ReadLine() == "OK!") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "the server never accepted a log-in";
  }

  // Sends SIGTERM and waits; the time until the process ended, or a failure after 10 s.
  std::chrono::milliseconds Terminate(int& status) {
    auto started = std::chrono::steady_clock::now();
    status = server_->Terminate(std::chrono::seconds(10)).value_or(-1);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 started);
  }

  std::unique_ptr<ServerProcess> server_;
  std::optional<String> previousKeyFolder_;
};

TEST_F(RealServer, AnswersClientsAndEndsQuicklyOnSigtermWith200Users) {
  Start();
  std::vector<std::unique_ptr<ChatPeer>> users;
  for (int i = 0; i < 200; ++i) {
    users.push_back(ChatPeer::Connect());
    ASSERT_TRUE(users.back());
    auto welcome = users.back()->LogIn("user" + std::to_string(i), "secret");
    ASSERT_TRUE(welcome) << i;
    ASSERT_EQ(welcome->names.size(), size_t(i + 1));
  }
  // Everybody hears the last one's post after the joins they were told of.
  users.back()->SendPost("all here");
  for (int i = 0; i < 200; ++i) {
    for (int joined = i + 1; joined < 200; ++joined) {
      auto join = users[i]->ReadMessage();
      ASSERT_TRUE(join && join->kind == "LA") << i;
    }
    auto relay = users[i]->ReadMessage();
    ASSERT_TRUE(relay) << i;
    EXPECT_EQ(relay->text, "all here");
  }

  int status = 0;
  auto took = Terminate(status);
  EXPECT_LT(took, std::chrono::milliseconds(2000));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (auto& user : users) {
    while (user->ReadMessage(std::chrono::milliseconds(200))) {
    }  // the leaves of those closed before it
    EXPECT_TRUE(user->ClosedSilently(std::chrono::milliseconds(100)));
  }
  String settings = FromUtf8(server_->SettingsPath());
  EXPECT_EQ(ToUtf8(IniReadString(u"Main", u"State", u"", settings)), "Normal");
  EXPECT_NE(ToUtf8(IniReadString(u"Main", u"Width", u"", settings)), "");
  EXPECT_EQ(ReadFileBytes(server_->SettingsPath()).find("secret"), std::string::npos);
  EXPECT_EQ(ToUtf8(IniReadProtectedString(u"Main", u"Password", u"", settings)), "secret");
}

// The protocol's own read time-out, at its real length: the in-process tests shorten it. A
// sender that stalls inside a post is logged out after it, and nobody hears the partial post.
TEST_F(RealServer, ASenderStalledInAPostIsLoggedOutAfterTheRealReadTimeOut) {
  Start();
  auto ann = ChatPeer::Connect();
  auto bob = ChatPeer::Connect();
  ASSERT_TRUE(ann && bob);
  ASSERT_TRUE(ann->LogIn("ann", "secret"));
  ASSERT_TRUE(bob->LogIn("bob", "secret"));
  ASSERT_TRUE(ann->ReadMessage());  // bob's join
  bob->Send(std::string("MSG\r\n\0\0", 7));
  const auto started = std::chrono::steady_clock::now();
  auto leave = ann->ReadMessage(std::chrono::seconds(30));
  ASSERT_TRUE(leave);
  EXPECT_EQ(leave->kind, "LD");
  EXPECT_EQ(leave->name, "bob");
  EXPECT_EQ(leave->names, std::vector<std::string>{"ann"});
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4500));
  EXPECT_TRUE(bob->ClosedSilently());
}

// Every user posts the longest text several times at the same moment, more in all than one
// output queue may hold, while every user reads all the time: nobody is cut, everybody gets
// every post, each sender's in its order.
TEST_F(RealServer, ABurstOfTheLongestPostsFromEveryoneCutsNoReader) {
  constexpr int kPosters = 150;
  constexpr int kPostsEach = 8;
  Start();
  std::vector<std::unique_ptr<ChatPeer>> users;  // the last one only reads
  for (int i = 0; i <= kPosters; ++i) {
    users.push_back(ChatPeer::Connect());
    ASSERT_TRUE(users.back());
    ASSERT_TRUE(users.back()->LogIn("user" + std::to_string(i), "secret")) << i;
  }
  struct Seen {
    int relays = 0;
    int leaves = 0;
    bool inOrder = true;
  };
  std::vector<Seen> seen(users.size());
  std::vector<std::thread> readers;
  for (size_t i = 0; i < users.size(); ++i) {
    readers.emplace_back([&, i] {
      // Thread: one user's reader.
      std::vector<int> next(kPosters, 0);
      int joinsLeft = static_cast<int>(users.size() - 1 - i);
      while (seen[i].relays < kPosters * kPostsEach) {
        auto message = users[i]->ReadMessage(std::chrono::seconds(20));
        if (!message) return;
        if (message->kind == "LA" && joinsLeft-- > 0) continue;
        if (message->kind != "M") {
          ++seen[i].leaves;
          return;
        }
        int sender = std::stoi(message->name.substr(4));
        if (message->text.size() != 4096 ||
            message->text.rfind(std::to_string(next[sender]++) + ":", 0) != 0) {
          seen[i].inOrder = false;
        }
        ++seen[i].relays;
      }
    });
  }
  std::vector<std::string> posts(kPosters);
  for (int i = 0; i < kPosters; ++i) {
    for (int n = 0; n < kPostsEach; ++n) {
      std::string text = std::to_string(n) + ":";
      text.resize(4096, static_cast<char>('a' + i % 26));
      posts[i] += "MSG\r\n" + CountBytes(4096) + text;
    }
  }
  std::atomic<bool> go{false};
  std::vector<std::thread> senders;
  for (int i = 0; i < kPosters; ++i) {
    senders.emplace_back([&, i] {
      // Thread: one user's burst, sent as soon as all are ready.
      while (!go.load()) std::this_thread::yield();
      users[i]->Send(posts[i]);
    });
  }
  go = true;
  for (std::thread& sender : senders) sender.join();
  for (std::thread& reader : readers) reader.join();
  for (size_t i = 0; i < users.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].relays, kPosters * kPostsEach);
    EXPECT_EQ(seen[i].leaves, 0);
    EXPECT_TRUE(seen[i].inOrder);
  }
}

}  // namespace
}  // namespace tollos_test
