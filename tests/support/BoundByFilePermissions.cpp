#include "BoundByFilePermissions.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

bool DropCapabilities(const std::vector<int>& caps) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : caps) data[cap / 32].effective &= ~(1u << (cap % 32));
  // The raw call changes the calling thread alone (glibc's wrappers would change them all).
  return ::syscall(SYS_capset, &header, data) == 0;
}

void RunWithout(const std::vector<int>& caps, const std::function<void()>& body) {
  // Thread: a short-lived worker that runs the test's body without the capabilities.
  std::thread worker([&body, &caps] {
    if (!DropCapabilities(caps)) {
      ADD_FAILURE() << "cannot drop the capabilities";
      return;
    }
    body();
  });
  worker.join();
}

}  // namespace

void RunBoundByFilePermissions(const std::function<void()>& body) {
  RunWithout({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}, body);
}

void RunWithoutCapability(int cap, const std::function<void()>& body) { RunWithout({cap}, body); }
