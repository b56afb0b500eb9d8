#pragma once
// A stand-in chat server for the client's tests: it listens on 127.0.0.1, and for each
// connection runs a script of sends, line reads and pauses on a thread of its own, then keeps
// the connection open, recording every byte the client writes, until the test closes it or the
// client goes. It sends replies the real server never sends (cut lists, stalled counts, unknown
// kinds, over-long lines). It stands on the tests' one plain-socket peer (RawPeer), so it
// shares no code with the layer under test.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RawPeer.h"

namespace scripted {

// Bytes of the chat's wire format, for building replies in tests.
std::string Line(const std::string& text);
std::string Count(int32_t value);
std::string Counted(const std::string& text);
std::string Latin1(const std::u16string& text);

struct Step {
  enum class Kind { Send, ReadLine, Pause, Close, Hold };
  Kind What;
  std::string Bytes;  // Send: what to write
  int Millis = 0;     // Pause: how long
};
Step Send(std::string bytes);
Step ReadLine();
Step Pause(int millis);
Step Close();
// Reads nothing more until the stand-in goes: the client's writes pile up unread.
Step Hold();

// The three "OK!" replies of a log-in the stand-in accepts, each after the line it answers.
std::vector<Step> AcceptingHandshake();

class ScriptedServer;
// Waits, without serving the UI thread, until PeerTookAll holds; false after Millis.
bool WaitForPeerToTakeAll(const ScriptedServer& server, int millis);

class ScriptedServer {
 public:
  explicit ScriptedServer(uint16_t port = 4080);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  // The script for the next connection; connections after it get an empty script.
  void SetScript(std::vector<Step> steps);

  // Any thread: writes to the current connection (after its script has run).
  void SendNow(const std::string& bytes);
  // Any thread: writes to the current connection once Millis have passed, from a thread of
  // its own, so the test goes on meanwhile.
  void SendAfter(int millis, std::string bytes);
  // Any thread: closes the current connection without writing anything.
  void CloseNow();
  // True once the client's socket holds no unread byte of what was sent to it: the client
  // has taken it all into its own buffers. Does not wait.
  bool PeerTookAll() const;

  int Connections() const;
  // The lines the script read, in order, for the current connection.
  std::vector<std::string> LinesRead() const;
  // Every byte the client wrote after the script, for the current connection.
  std::string Received() const;
  // True once the client closed the current connection (or it broke).
  bool PeerClosed() const;
  // True once the script of the current connection has finished.
  bool ScriptDone() const;

 private:
  void Serve();  // the stand-in's own thread
  void RunConnection(RawPeer& peer);

  // Small buffers, so a client whose writes go unread fills them after a few messages.
  RawListener listener_;
  int wake_[2] = {-1, -1};  // a pipe that ends the stand-in's thread

  mutable std::mutex mutex_;  // guards everything below
  std::vector<Step> script_;
  int connections_ = 0;
  RawPeer* conn_ = nullptr;  // the current connection, on the stand-in's thread's stack
  std::vector<std::string> lines_read_;
  std::string received_;
  bool peer_closed_ = false;
  bool script_done_ = false;
  bool stopping_ = false;
  int peer_port_ = 0;

  std::vector<std::thread> later_;  // the senders of SendAfter
  std::thread thread_;
};

}  // namespace scripted
