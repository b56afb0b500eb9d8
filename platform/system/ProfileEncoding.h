#pragma once
// The byte forms a profile file may come in. ProfileText works on 8-bit text (UTF-8, with
// lines in another 8-bit encoding read as Latin-1); a UTF-16 file is turned into that form
// for reading and changing, and back into UTF-16 when written, so it keeps its encoding (and
// its byte-order mark, or the lack of one) and every line that was not changed keeps its
// bytes. A file without a mark is taken for UTF-16 when its first characters have a NUL in
// every second byte, as ASCII text in UTF-16 has; one that looks so but holds no UTF-16 text
// (a NUL character, an odd length) is Unreadable: it reads as empty and is never written.
#include <string>
#include <string_view>

enum class ProfileEncoding { EightBit, Utf16LittleEndian, Utf16BigEndian, Unreadable };

struct ProfileFileText {
  ProfileEncoding encoding = ProfileEncoding::EightBit;
  bool byteOrderMark = false;  // a UTF-16 file begins with one
  std::string text;            // what ProfileText reads and changes
  std::string tail;            // a last odd byte of a UTF-16 file, kept at its end
};

// The text of a file's bytes. Every UTF-16 code unit converts, unpaired surrogates too.
ProfileFileText DecodeProfileFile(std::string_view fileBytes);

// The bytes of the file that holds Text in its encoding; the inverse of DecodeProfileFile.
std::string EncodeProfileFile(const ProfileFileText& text);
