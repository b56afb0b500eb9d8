#pragma once
// A program's settings as one table: each row names the entry's key, how the entry is stored,
// the value the program starts with, and the variable it is read into at start-up and
// written from at exit. Both programs keep every entry in the one section kSettingsSection
// of their settings file (INIVerkly.h).
#include <functional>
#include <variant>
#include <vector>

#include "system/Text.h"

inline constexpr char16_t kSettingsSection[] = u"Main";

enum class SettingKind { Text, Boolean, ProtectedText };
using SettingValue = std::variant<String, bool>;

struct Setting {
  String Key;
  SettingKind Kind;
  SettingValue Default;  // what the variable holds at program start
  // The variable, reached through these so that a guarded one is read and replaced whole.
  std::function<SettingValue()> Get;
  std::function<void(const SettingValue&)> Set;
};
using SettingsTable = std::vector<Setting>;

// Rows for plain variables; the table keeps a reference to Variable.
Setting TextSetting(String Key, String& Variable, String Default);
Setting BoolSetting(String Key, bool& Variable, bool Default);
Setting ProtectedTextSetting(String Key, String& Variable, String Default);
// A protected text reached through a getter and a setter.
Setting ProtectedTextSetting(String Key, std::function<String()> Get,
                             std::function<void(const String&)> Set, String Default);

// Gives every variable its Default, as a fresh process has them.
void ResetSettings(const SettingsTable& Table);
// Reads every entry in table order, each with its variable's current value as the default.
void ReadSettings(const SettingsTable& Table);
// Writes every protected entry, then every other entry in table order. The protected ones go
// first, so that a plain password an older file still holds is replaced before any other
// write copies the file: no new file ever holds it in the clear.
void WriteProtectedSettings(const SettingsTable& Table);
void WritePlainSettings(const SettingsTable& Table);
