/*
 * Builds message bytes in a SharedBytes block that queues share. Each Add* goes through Writable,
 * which refuses changes once the block is frozen. The builder's own reference and those handed to
 * queues are settled together in Settle, called from the destructor or from a move assignment.
 */
#include "sockets/IdMessageBytes.h"

#include <stdexcept>

#include "sockets/SocketCore.h"
#include "sockets/Text8Bit.h"

using idsockets_detail::SharedBytes;

namespace {
// Makes a new block for a builder emptied by a move, so an Add* after a move starts on new bytes.
SharedBytes* Writable(SharedBytes*& shared) {
  if (shared == nullptr) shared = new SharedBytes;
  if (shared->frozen) throw std::logic_error("message bytes changed after they were queued");
  return shared;
}
}  // namespace

TIdMessageBytes::TIdMessageBytes() : shared_(new SharedBytes) {}

TIdMessageBytes::~TIdMessageBytes() { Settle(); }

TIdMessageBytes::TIdMessageBytes(TIdMessageBytes&& other) noexcept
    : shared_(other.shared_), queuedCount_(other.queuedCount_) {
  // Nulling the source makes its destructor's Settle return at once, so the block is released only
  // once.
  other.shared_ = nullptr;
  other.queuedCount_ = 0;
}

TIdMessageBytes& TIdMessageBytes::operator=(TIdMessageBytes&& other) noexcept {
  if (this != &other) {
    // Settles this builder's own block before taking the other's.
    Settle();
    shared_ = other.shared_;
    queuedCount_ = other.queuedCount_;
    other.shared_ = nullptr;
    other.queuedCount_ = 0;
  }
  return *this;
}

void TIdMessageBytes::Settle() noexcept {
  if (shared_ == nullptr) return;
  // One atomic step for all recipients: the bias minus the references the queues hold.
  idsockets_detail::ReleaseShared(shared_, SharedBytes::kBuilderBias - queuedCount_);
  shared_ = nullptr;
  queuedCount_ = 0;
}

void TIdMessageBytes::AddLine(std::u16string_view text) {
  std::string& bytes = Writable(shared_)->bytes;
  idsockets_detail::AppendEightBit(bytes, text);
  bytes += "\r\n";
}

void TIdMessageBytes::AddInt32(std::int32_t value) {
  std::string& bytes = Writable(shared_)->bytes;
  // The unsigned copy makes the shifts defined for negative values, and each cast keeps the low 8
  // bits: -2 gives FF FF FF FE, and 258 gives 00 00 01 02.
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  bytes += static_cast<char>(bits >> 24);
  bytes += static_cast<char>(bits >> 16);
  bytes += static_cast<char>(bits >> 8);
  bytes += static_cast<char>(bits);
}

void TIdMessageBytes::AddString(std::u16string_view text) {
  idsockets_detail::AppendEightBit(Writable(shared_)->bytes, text);
}

std::string_view TIdMessageBytes::Bytes() const noexcept {
  return shared_ == nullptr ? std::string_view() : std::string_view(shared_->bytes);
}
