#pragma once
// Errors raised by the socket components. Every failed read, write, connect or bind raises
// one of these; the message is user-readable text.
#include <stdexcept>
#include <string>

#include "system/Text.h"

// Base of every socket error. Safe to copy and to throw across threads.
class EIdException : public std::runtime_error {
 public:
  explicit EIdException(const String& message);
  // The message as program text.
  const String& Message() const noexcept { return message_; }

 private:
  String message_;
};

// The peer closed the connection before the bytes a read needs had come.
class EIdConnClosedGracefully : public EIdException {
 public:
  EIdConnClosedGracefully();
};

// This side has closed the connection (Disconnect, a failed queue, going inactive); nothing
// more is read or written on it.
class EIdNotConnected : public EIdException {
 public:
  EIdNotConnected();
};

// A system call failed (reset by the peer, unreachable host, ...). ErrorCode is errno.
class EIdSocketError : public EIdException {
 public:
  EIdSocketError(int errorCode, const String& message);
  int ErrorCode() const noexcept { return errorCode_; }

 private:
  int errorCode_;
};

// A count or a text read waited ReadTimeout ms for new data (a line read yields the empty
// line instead).
class EIdReadTimeout : public EIdException {
 public:
  EIdReadTimeout();
};

// A line read met more than MaxLineLength bytes before the LF.
class EIdReadLnMaxLineLengthExceeded : public EIdException {
 public:
  EIdReadLnMaxLineLengthExceeded();
};

// A counted read was asked for more than IdMaxCountedBytes.
class EIdCountTooLarge : public EIdException {
 public:
  explicit EIdCountTooLarge(long long count);
};

// A direct write could not hand its bytes to the system within IdWriteStallTimeout ms; the
// connection has been closed, since part of the bytes may have left.
class EIdWriteTimeout : public EIdException {
 public:
  EIdWriteTimeout();
};

// The host name could not be resolved to an IPv4 address.
class EIdHostNotFound : public EIdException {
 public:
  explicit EIdHostNotFound(const String& host);
};

// The connect did not complete within ConnectTimeout ms.
class EIdConnectTimeout : public EIdException {
 public:
  EIdConnectTimeout();
};

// A listening address could not be bound; for a port in use the message says that the
// address and port are already in use.
class EIdCouldNotBindSocket : public EIdSocketError {
 public:
  EIdCouldNotBindSocket(int errorCode, const String& address, int port);
};
