// The exit while the reader is inside a read that keeps receiving bytes. The read time-out
// bounds each wait for data, not a whole line, so such a read ends only when the connection
// is closed: an exit that waited for the reader before closing would hang for as long as the
// server sends. No clock is read to tell the two orders apart: the stand-in's slow sender
// gives up after a while, and what counts is whether the client closed before that.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ClientWindow.h"

namespace {

using namespace std::chrono_literals;

// Sends one byte of an endless line every Pace until the client closes the connection or
// Patience has passed; records which of the two came first.
class SlowSender {
 public:
  SlowSender(scripted::ScriptedServer& server, std::chrono::milliseconds pace,
             std::chrono::seconds patience)
      : server_(server) {
    // Thread: the stand-in's slow sender, until the close, the patience or the destructor.
    thread_ = std::thread([this, pace, patience] {
      const auto giveUp = std::chrono::steady_clock::now() + patience;
      std::unique_lock<std::mutex> lock(mutex_);
      while (!stopping_ && std::chrono::steady_clock::now() < giveUp) {
        if (server_.PeerClosed()) {
          closedWhileSending_ = true;
          break;
        }
        server_.SendNow("x");
        ++sent_;
        changed_.notify_all();
        changed_.wait_for(lock, pace, [this] { return stopping_; });
      }
      ended_ = true;
      changed_.notify_all();
    });
  }
  ~SlowSender() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  int Sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  // Waits until the sender has ended, by the close or by its patience; true when the client
  // closed the connection while bytes were still coming.
  bool ClosedWhileSending() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return ended_; });
    return closedWhileSending_;
  }

 private:
  scripted::ScriptedServer& server_;
  std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  int sent_ = 0;
  bool stopping_ = false;
  bool ended_ = false;
  bool closedWhileSending_ = false;
  std::thread thread_;
};

class ExitMidReadTest : public ClientWindowTest {};

TEST_F(ExitMidReadTest, TheExitClosesTheConnectionBeforeItWaitsForTheReader) {
  scripted::ScriptedServer server;
  StartProgram();
  LogInAs(server, u"ann");
  server.SendNow(WelcomeList({"ann"}));
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 1; }));
  // A byte every 100 ms, far inside the 5 s read time-out; patience of 15 s, far beyond what
  // a close and the reader's end take on a loaded machine.
  SlowSender sender(server, 100ms, 15s);
  // The reader is inside the line's read once it has taken some of its bytes.
  ASSERT_TRUE(WaitUntil([&] { return sender.Sent() >= 3 && server.PeerTookAll(); }));
  EndProgram();
  EXPECT_TRUE(sender.ClosedWhileSending())
      << "the exit closed the connection only after the server had stopped sending";
  // The destroy handler went through to the end: the settings are written.
  EXPECT_NE(SettingsText().find("FlashMessage=1"), std::string::npos);
}

}  // namespace
