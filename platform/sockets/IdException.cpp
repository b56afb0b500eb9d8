/*
 * Builds the user-readable message of each socket error. Every constructor passes fixed or
 * composed UTF-16 text to EIdException, which keeps it as program text and gives a UTF-8 copy to
 * std::runtime_error. Numbers are spelled with std::to_string, and a bind failure adds the
 * system's reason for its error code.
 */
#include "sockets/IdException.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {
// The digits are ASCII, so each byte becomes one code unit of the same value: 4096 becomes
// u"4096".
String Number(long long value) {
  std::string digits = std::to_string(value);
  return String(digits.begin(), digits.end());
}
}  // namespace

EIdException::EIdException(const String& message)
    : std::runtime_error(ToUtf8(message)), message_(message) {}

EIdConnClosedGracefully::EIdConnClosedGracefully()
    : EIdException(u"Connection closed gracefully.") {}

EIdNotConnected::EIdNotConnected() : EIdException(u"Not connected.") {}

EIdSocketError::EIdSocketError(int errorCode, const String& message)
    : EIdException(message), errorCode_(errorCode) {}

EIdReadTimeout::EIdReadTimeout() : EIdException(u"Read timed out.") {}

EIdReadLnMaxLineLengthExceeded::EIdReadLnMaxLineLengthExceeded()
    : EIdException(u"Max line length exceeded.") {}

EIdCountTooLarge::EIdCountTooLarge(long long count)
    : EIdException(u"Count too large: " + Number(count) + u" bytes.") {}

EIdWriteTimeout::EIdWriteTimeout() : EIdException(u"Write timed out.") {}

EIdHostNotFound::EIdHostNotFound(const String& host) : EIdException(u"Host not found: " + host) {}

EIdConnectTimeout::EIdConnectTimeout() : EIdException(u"Connect timed out.") {}

namespace {
// EADDRINUSE gets a fixed sentence of its own. Any other code takes the system text from the GNU
// form of strerror_r, whose returned pointer is used rather than the text buffer.
String BindReason(int errorCode) {
  if (errorCode == EADDRINUSE) return u"Address and port are already in use.";
  char text[256];
  return FromUtf8(strerror_r(errorCode, text, sizeof text)) + u".";
}
}  // namespace

EIdCouldNotBindSocket::EIdCouldNotBindSocket(int errorCode, const String& address, int port)
    : EIdSocketError(errorCode, u"Could not bind socket. " + BindReason(errorCode) + u" (" +
                                    address + u", port " + Number(port) + u")") {}
