// The real TolloS program, copied into a fresh folder with its settings file beside it,
// against real clients; closed the way the system closes a program.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "ChatPeer.h"
#include "INIVerkly.h"
#include "PrivateNetwork.h"

extern char** environ;

namespace tollos_test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class RealServer : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tollos-e2e.XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    folder_ = pattern;
    std::filesystem::copy_file(TOLLOS_BINARY, folder_ + "/TolloS");
    std::ofstream(folder_ + "/TolloS.INI") << "[Main]\nState=Normal\nPassword=secret\n";
    // The key file of the protected password lives in the test's folder, for both processes.
    setenv("XDG_DATA_HOME", (folder_ + "/data").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(folder_);
  }

  void Start() {
    std::string program = folder_ + "/TolloS";
    char* argv[] = {program.data(), const_cast<char*>("/ENGLISH"), nullptr};
    ASSERT_EQ(posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ), 0);
    // It listens before its window has read the password, and refuses until then. An
    // unfinished handshake is dropped silently.
    for (int i = 0; i < 1000; ++i) {
      if (auto probe = ChatPeer::Connect(); probe && probe->ReadLine() == "OK!") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "the server never accepted a log-in";
  }

  // Sends SIGTERM and waits; the time until the process ended, or a failure after 10 s.
  std::chrono::milliseconds Terminate(int& status) {
    auto started = std::chrono::steady_clock::now();
    kill(pid_, SIGTERM);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() - started > std::chrono::seconds(10)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pid_ = -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 started);
  }

  std::string folder_;
  pid_t pid_ = -1;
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
  String settings = FromUtf8(folder_ + "/TolloS.INI");
  EXPECT_EQ(ToUtf8(IniReadString(u"Main", u"State", u"", settings)), "Normal");
  EXPECT_NE(ToUtf8(IniReadString(u"Main", u"Width", u"", settings)), "");
  EXPECT_EQ(ReadAll(folder_ + "/TolloS.INI").find("secret"), std::string::npos);
  EXPECT_EQ(ToUtf8(IniReadProtectedString(u"Main", u"Password", u"", settings)), "secret");
}

}  // namespace
}  // namespace tollos_test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  bool listing = ::testing::GTEST_FLAG(list_tests);
  if (!listing && !EnterPrivateNetwork()) return 1;
  return RUN_ALL_TESTS();
}
