#pragma once
// One code point as UTF-8, for the platform's own encoders. A surrogate value gets the three
// bytes of its value, so a caller that wants it back as itself can have it.
#include <string>

void AppendUtf8(std::string& out, char32_t cp);
