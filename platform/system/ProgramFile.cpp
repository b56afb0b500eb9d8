#include "ProgramFile.h"

#include <string>
#include <unistd.h>

String ProgramFileName() {
  std::string path(256, '\0');
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return String();
    // A result that fills the buffer may have been cut: try again with more room.
    if (static_cast<size_t>(length) < path.size()) {
      path.resize(static_cast<size_t>(length));
      return FromUtf8(path);
    }
    if (path.size() >= 1 << 20) return String();
    path.resize(path.size() * 2);
  }
}
