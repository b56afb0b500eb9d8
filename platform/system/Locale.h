#pragma once
// The user's locale as the programs need it: the locale identifier that decides the language
// and the thousands separator of numbers. Both are read from the environment at first use and
// again on every refresh; connection threads read them while the UI thread refreshes.
#include <cstdint>
#include <optional>

#include "system/Text.h"

// Locale identifier of the messages locale (LC_ALL, then LC_MESSAGES, then LANG): 1053 for
// any sv_SE locale, 2077 for sv_FI, 1033 for en_US and for C, POSIX, unset or unknown.
uint32_t LocaleId();
// Thousands separator of the numeric locale (LC_ALL, then LC_NUMERIC, then LANG): one code
// unit, "," when the locale's separator is longer or cannot be read, empty for no grouping.
String ThousandSeparator();
// The separator that a locale's own, decoded to UTF-16, gives: itself when it is one code
// unit, empty (no grouping) when it is empty, "," when it is longer or could not be read.
String UsableThousandSeparator(const std::optional<String>& Decoded);
// Reads both again from the environment. Any thread, though the UI thread is the one that does.
void RefreshLocaleSettings();
// Refreshes both whenever Qt reports a locale change to the application object; the forms'
// application object calls it once after creating it. UI thread; false without an application.
bool WatchLocaleChanges();
