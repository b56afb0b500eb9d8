#pragma once
// One more user beside a load run, on a thread of its own: it logs in while the others chat,
// then takes what the server sends at a pace of its own (or nothing at all).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace chatload {

class SideClient {
 public:
  // bytesPerStep 0: reads nothing after its WelcomeList.
  SideClient(int port, std::string password, std::string name, std::size_t bytesPerStep,
             int stepMs);
  ~SideClient();  // stops reading and closes
  SideClient(const SideClient&) = delete;
  SideClient& operator=(const SideClient&) = delete;

  // Connects and logs in, then starts its reader thread. welcomeSeconds: from the connect to
  // the end of its WelcomeList. False (with why) when the log-in failed or took over 30 s.
  bool LogIn(double& welcomeSeconds, std::string& why);
  // The server closed the connection (a logged-out reader).
  bool Closed() const { return closed_.load(); }
  std::uint64_t Taken() const { return taken_.load(); }

 private:
  void Read();  // reader thread

  int port_;
  std::string password_, name_;
  std::size_t bytesPerStep_;
  int stepMs_;
  int fd_ = -1;
  std::atomic<bool> stop_{false}, closed_{false};
  std::atomic<std::uint64_t> taken_{0};
  std::thread reader_;
};

}  // namespace chatload
