#pragma once
// The bytes of one or more protocol messages, built once and appended to the output queues of
// any number of connections, which share them without copying.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace idsockets_detail {
struct SharedBytes;
}

// Build it on one thread, then hand it to TIdIOHandler::WriteQueued for each recipient. After
// the first WriteQueued the bytes are frozen: another Add* throws std::logic_error. The queues
// hold their own reference, so the builder may be destroyed at once; the reference count is
// settled once, when the builder is destroyed, not once per recipient.
// Not thread-safe itself: one thread builds, queues and destroys it.
//
// A broadcast, with the wake-ups sent after the lock is released:
//   TIdMessageBytes relay;
//   relay.AddLine(u"M"); relay.AddLine(name); relay.AddInt32(n); relay.AddString(text);
//   TIdSendList sends;
//   UsersLock.Enter();
//   for (auto* user : UsersList) user->Context->Connection->IOHandler->WriteQueued(relay, sends);
//   UsersLock.Leave();
//   sends.Send();
class TIdMessageBytes {
 public:
  TIdMessageBytes();
  ~TIdMessageBytes();
  TIdMessageBytes(TIdMessageBytes&& other) noexcept;
  TIdMessageBytes& operator=(TIdMessageBytes&& other) noexcept;
  TIdMessageBytes(const TIdMessageBytes&) = delete;
  TIdMessageBytes& operator=(const TIdMessageBytes&) = delete;

  // Appends the text's 8-bit bytes, then CR LF.
  void AddLine(std::u16string_view text);
  // Appends a 32-bit count, most significant byte first.
  void AddInt32(std::int32_t value);
  // Appends the text's 8-bit bytes and nothing else (no bytes for the empty text).
  void AddString(std::u16string_view text);

  // The bytes built so far.
  std::string_view Bytes() const noexcept;
  std::size_t Size() const noexcept { return Bytes().size(); }

 private:
  friend class TIdIOHandler;
  void Settle() noexcept;

  idsockets_detail::SharedBytes* shared_;
  std::int64_t queuedCount_ = 0;  // references handed to queues, settled in Settle()
};
