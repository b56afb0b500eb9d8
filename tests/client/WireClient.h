#pragma once
// A chat user on plain sockets for end-to-end tests: it logs in to a real server and records
// every byte the server sends it afterwards, on a thread of its own.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

class WireClient {
 public:
  WireClient() = default;
  ~WireClient();
  WireClient(const WireClient&) = delete;
  WireClient& operator=(const WireClient&) = delete;

  // Runs the whole log-in against 127.0.0.1:4080; false when any step is refused.
  bool LogIn(const std::string& name, const std::string& password);
  // Everything received after the log-in.
  std::string Received() const;
  bool Contains(const std::string& bytes) const;
  void Close();

 private:
  bool ReadLine(std::string& line);

  int fd_ = -1;
  std::string pending_;
  mutable std::mutex mutex_;  // guards received_
  std::string received_;
  std::thread reader_;
};

// True while 127.0.0.1 or :: has a socket listening on Port (from /proc/net/tcp and tcp6).
bool SomeoneListensOn(int port);
// Logs in and out with Password until the server admits it; false at the deadline.
bool WaitUntilLogInWorks(const std::string& password, std::chrono::steady_clock::time_point deadline);
