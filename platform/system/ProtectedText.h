#pragma once
// The protected form of a stored password: a marker, then URL-safe base64 without padding
// of a random nonce and the secretbox (XSalsa20-Poly1305) of the text's UTF-16LE code
// units, padded to a fixed block so that the form's length tells nothing of a password up to
// 256 characters, under the key of ProtectionKey.h. The form is printable, without blanks,
// quotes or line breaks, and stays far below 2047 characters for a text of 256 code units.
// The older form without padding, under its own marker, still opens.
#include <optional>
#include <string_view>

#include "system/Text.h"

// Whether Stored carries the marker of the protected form. A plain password that happens
// to begin with the marker is taken for a protected one (and then fails to open).
bool IsProtectedText(std::u16string_view stored);

// The protected form of Plain, creating the key file on first use (and replacing a damaged
// one); nullopt when no key can be had, so that the caller never falls back to the clear text.
std::optional<String> ProtectText(std::u16string_view plain);

// The text that Stored protects, under any of the user's key files; nullopt when it carries
// no marker, is damaged, or was protected for another user, on another machine or under a
// key that is lost. Never creates or changes a key file.
std::optional<String> UnprotectText(std::u16string_view stored);
