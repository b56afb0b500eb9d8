#include "ChatConnection.h"

#include <atomic>

#include "ChatProtocol.h"

namespace {

// Read by every connection thread as it sets up its connection; written only by a test.
std::atomic<int> readTimeoutMs{ChatProtocol::ReadTimeoutMs};

}  // namespace

int ChatReadTimeoutMs() { return readTimeoutMs.load(std::memory_order_relaxed); }

ScopedChatReadTimeout::ScopedChatReadTimeout(int Ms) {
  readTimeoutMs.store(Ms, std::memory_order_relaxed);
}

ScopedChatReadTimeout::~ScopedChatReadTimeout() {
  readTimeoutMs.store(ChatProtocol::ReadTimeoutMs, std::memory_order_relaxed);
}

void SetUpChatConnection(TIdIOHandler* IO) {
  IO->SetDefStringEncoding(TIdTextEncoding::EightBit);
  IO->SetRecvBufferSize(ChatProtocol::RecvBufferSize);
  IO->SetSendBufferSize(ChatProtocol::SendBufferSize);
  IO->SetReadTimeout(ChatReadTimeoutMs());
}
