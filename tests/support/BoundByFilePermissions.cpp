#include "BoundByFilePermissions.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace {

bool DropFileOverrides() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
    data[cap / 32].effective &= ~(1u << (cap % 32));
  // The raw call changes the calling thread alone (glibc's wrappers would change them all).
  return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

void RunBoundByFilePermissions(const std::function<void()>& body) {
  // Thread: a short-lived worker that runs the test's body without the overrides.
  std::thread worker([&body] {
    if (!DropFileOverrides()) {
      ADD_FAILURE() << "cannot drop the file permission overrides";
      return;
    }
    body();
  });
  worker.join();
}
