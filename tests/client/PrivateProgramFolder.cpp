/*
 * Finds the folder of the running program and mounts an empty private tmpfs over it inside a new
 * mount namespace.
 */
#include "PrivateProgramFolder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so n alone gives the length.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  std::string file(path, static_cast<size_t>(n));
  // For example "/a/b/prog" becomes "/a/b".
  return file.substr(0, file.rfind('/'));
}

bool EnterPrivateProgramFolder() {
  std::string folder = ProgramFolder();
  if (folder.empty()) return false;
  // Marking every mount private keeps the tmpfs out of other namespaces.
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16m,mode=0755") != 0) {
    std::fprintf(stderr, "cannot make %s private: %s\n", folder.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}
