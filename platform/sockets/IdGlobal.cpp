#include "sockets/IdGlobal.h"

#include <atomic>

namespace {

// Read by every thread that judges a stall; written only by a test, between its connections.
std::atomic<int> writeStallMs{IdWriteStallTimeout};

}  // namespace

std::chrono::milliseconds IdWriteStallBound() noexcept {
  return std::chrono::milliseconds(writeStallMs.load(std::memory_order_relaxed));
}

TIdScopedWriteStallTimeout::TIdScopedWriteStallTimeout(int Ms) noexcept {
  writeStallMs.store(Ms, std::memory_order_relaxed);
}

TIdScopedWriteStallTimeout::~TIdScopedWriteStallTimeout() {
  writeStallMs.store(IdWriteStallTimeout, std::memory_order_relaxed);
}
