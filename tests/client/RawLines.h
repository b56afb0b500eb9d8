#pragma once
// Reads one protocol line from a plain socket for the tests' own peers: up to LF, one CR
// before it dropped; Pending keeps the bytes read past it. False when the peer closed.
#include <cerrno>
#include <string>
#include <sys/socket.h>

inline bool ReadRawLine(int Fd, std::string& Pending, std::string& Line) {
  for (;;) {
    size_t lf = Pending.find('\n');
    if (lf != std::string::npos) {
      Line = Pending.substr(0, lf);
      if (!Line.empty() && Line.back() == '\r') Line.pop_back();
      Pending.erase(0, lf + 1);
      return true;
    }
    char buffer[4096];
    ssize_t n = recv(Fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Pending.append(buffer, static_cast<size_t>(n));
  }
}
