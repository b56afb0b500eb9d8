#include "system/ProgramFile.h"

#include <unistd.h>

#include <vector>

String ProgramFilePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < buffer.size()) return FromUtf8(std::string_view(buffer.data(), size_t(length)));
    buffer.resize(buffer.size() * 2);
  }
}
