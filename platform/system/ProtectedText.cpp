/*
 * ProtectText loads or makes the key, lays the text out as little-endian UTF-16 bytes, pads it to
 * a block multiple and seals it with secretbox under a fresh random nonce, then writes the marker
 * followed by base64 of nonce and sealed box. UnprotectText undoes each step: it checks the marker
 * and the base64, tries every loaded key until one authenticates, and removes the padding only for
 * the padded form. Every buffer that held a key or plain bytes is wiped, and key copies are wiped
 * as soon as they are taken.
 */
#include "system/ProtectedText.h"

#include <sodium.h>

#include <vector>

#include "system/ProtectionKey.h"

namespace {

// The form written now pads the text to a multiple of kPadBlock bytes, so that every password
// up to the 256 characters a password field takes (512 bytes) gives one length; the older
// form without padding still opens.
constexpr std::u16string_view kMarker = u"{tollo2}";
constexpr std::u16string_view kUnpaddedMarker = u"{tollo1}";
constexpr size_t kPadBlock = 520;
constexpr int kBase64Variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

// Wipes its bytes when it goes, for buffers that held a password or a key.
struct SecretBytes {
  std::vector<unsigned char> bytes;
  explicit SecretBytes(size_t size) : bytes(size) {}
  ~SecretBytes() {
    if (!bytes.empty()) sodium_memzero(bytes.data(), bytes.size());
  }
};

// Built from a copy of a key, so each caller also wipes the source it copied from.
struct SecretKey {
  ProtectionKeyBytes bytes;
  ~SecretKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

}  // namespace

bool IsProtectedText(std::u16string_view stored) {
  return stored.substr(0, kMarker.size()) == kMarker ||
         stored.substr(0, kUnpaddedMarker.size()) == kUnpaddedMarker;
}

std::optional<String> ProtectText(std::u16string_view plain) {
  std::optional<ProtectionKeyBytes> loaded = LoadOrMakeProtectionKey();
  if (!loaded) return std::nullopt;
  SecretKey key{*loaded};
  // The optional's own copy is not wiped when it goes, so it is cleared here.
  sodium_memzero(loaded->data(), loaded->size());

  const size_t textBytes = plain.size() * 2;
  // One block more than the text needs, since sodium_pad always adds at least one byte: 256 code
  // units (512 bytes) give 520, and 260 units (520 bytes) give 1040.
  SecretBytes message((textBytes / kPadBlock + 1) * kPadBlock);
  for (size_t i = 0; i < plain.size(); ++i) {
    // Low byte first, the order that the decoding in UnprotectText rebuilds.
    message.bytes[2 * i] = static_cast<unsigned char>(plain[i] & 0xFF);
    message.bytes[2 * i + 1] = static_cast<unsigned char>(plain[i] >> 8);
  }
  size_t paddedSize = 0;
  // The padding must fill the buffer exactly, or the sealed length would reveal something about
  // the text.
  if (sodium_pad(&paddedSize, message.bytes.data(), textBytes, kPadBlock, message.bytes.size()) !=
          0 ||
      paddedSize != message.bytes.size())
    return std::nullopt;
  // Layout: the nonce, then what crypto_secretbox_easy writes, which is the authenticator followed
  // by the ciphertext.
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                    message.bytes.size());
  // A new nonce on each call, so the same password never gives the same form twice.
  randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
  if (crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES, message.bytes.data(),
                            message.bytes.size(), sealed.data(), key.bytes.data()) != 0)
    return std::nullopt;

  // The encoded length includes the terminating NUL, which is cut off at the find below.
  std::string encoded(sodium_base64_encoded_len(sealed.size(), kBase64Variant), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), sealed.data(), sealed.size(), kBase64Variant);
  encoded.resize(encoded.find('\0'));
  String result;
  result.reserve(kMarker.size() + encoded.size());
  result += kMarker;
  for (char c : encoded) result.push_back(static_cast<char16_t>(c));
  return result;
}

std::optional<String> UnprotectText(std::u16string_view stored) {
  if (!IsProtectedText(stored)) return std::nullopt;
  // Both markers are eight units long, so one substr strips either.
  const bool padded = stored.substr(0, kMarker.size()) == kMarker;
  std::u16string_view body = stored.substr(kMarker.size());
  std::string encoded;
  for (char16_t c : body) {
    // Base64 is ASCII, so a wider unit means damage and is not narrowed.
    if (c > 0x7F) return std::nullopt;
    encoded += static_cast<char>(c);
  }
  // An empty body opens nothing; libsodium may not be handed the empty buffer's null pointer.
  if (encoded.empty()) return std::nullopt;
  // Decoded bytes never outnumber encoded characters, so this buffer is large enough.
  std::vector<unsigned char> sealed(encoded.size());
  size_t sealedSize = 0;
  const char* end = nullptr;
  // A decode that stops before the end means trailing characters, which are rejected.
  if (sodium_base642bin(sealed.data(), sealed.size(), encoded.data(), encoded.size(), nullptr,
                        &sealedSize, &end, kBase64Variant) != 0 ||
      end != encoded.data() + encoded.size())
    return std::nullopt;
  // Anything shorter than a nonce plus authenticator cannot have been sealed.
  if (sealedSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  size_t messageSize = sealedSize - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES;
  // The unpadded form holds whole UTF-16 units, so its length must be even.
  if (!padded && messageSize % 2 != 0) return std::nullopt;

  // The authenticator tells the key that sealed it from every other.
  std::vector<ProtectionKeyBytes> keys = LoadProtectionKeys();
  SecretBytes message(messageSize);
  bool opened = false;
  // The loop visits every key even after one opens, so that each candidate copy is wiped.
  for (ProtectionKeyBytes& candidate : keys) {
    SecretKey key{candidate};
    sodium_memzero(candidate.data(), candidate.size());
    if (!opened && crypto_secretbox_open_easy(message.bytes.data(),
                                              sealed.data() + crypto_secretbox_NONCEBYTES,
                                              sealedSize - crypto_secretbox_NONCEBYTES,
                                              sealed.data(), key.bytes.data()) == 0)
      opened = true;
  }
  if (!opened) return std::nullopt;
  size_t textBytes = messageSize;
  // sodium_unpad gives back the text length; an odd length cannot be UTF-16 and is rejected.
  if (padded && (sodium_unpad(&textBytes, message.bytes.data(), messageSize, kPadBlock) != 0 ||
                 textBytes % 2 != 0))
    return std::nullopt;
  String plain(textBytes / 2, u'\0');
  for (size_t i = 0; i < plain.size(); ++i)
    plain[i] = static_cast<char16_t>(message.bytes[2 * i] | (message.bytes[2 * i + 1] << 8));
  return plain;
}
