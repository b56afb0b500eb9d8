/*
 * Starts the server program with the given settings in a scratch folder, then waits until
 * something listens on port 4080. When a password is given, it also waits until a chat log-in
 * succeeds. listening_ records the outcome. Kill, also run by the destructor, stops the program
 * and waits until the port is free again.
 */
#include "ServerProcess.h"

#include <thread>

#include "ChatPeer.h"
#include "RawPeer.h"

ServerProcess::ServerProcess(const std::string& binary, const std::string& settings,
                             const std::string& password)
    : program_(binary, folder_ / "server") {
  // Written before Start, because the program reads its settings from beside its own path.
  WriteFileBytes(program_.SettingsPath(), settings);
  const std::string home = folder_.Path();
  // When the fork fails, the constructor returns without waiting for a listener.
  if (program_.Start(ChildEnvironment({"QT_QPA_PLATFORM=offscreen", "HOME=" + home,
                                       "XDG_DATA_HOME=" + home, "XDG_RUNTIME_DIR=" + home})) <= 0)
    return;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!listening_ && std::chrono::steady_clock::now() < deadline) {
    listening_ = SomeoneListensOn(4080);
    if (!listening_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (password.empty()) return;
  // One 15 s deadline covers both the wait for a listener and the wait for a log-in.
  listening_ = WaitUntilLogInWorks(password, deadline);
}

void ServerProcess::Kill() {
  program_.Kill();
  // Its port is free again once the kernel has dropped the listening socket.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Waits at most 5 s, checking every 10 ms.
  while (SomeoneListensOn(4080) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ServerProcess::~ServerProcess() { Kill(); }

bool SomeoneListensOn(int port) {
  // State 0A is a listening socket. Any listener on the port counts, not only this server's.
  for (const TcpSocket& socket : TcpSockets())
    if (socket.state == "0A" && socket.localPort == port) return true;
  return false;
}

bool WaitUntilLogInWorks(const std::string& password,
                         std::chrono::steady_clock::time_point deadline) {
  // A log-in nobody else sees: no user is logged in yet to hear of its join and leave.
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto probe = ChatPeer::Connect(); probe && probe->Join("probe", password)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}
