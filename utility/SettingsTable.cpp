/*
 * Builds settings rows that reach their variables through Get and Set closures, and runs a whole
 * table through reset, read and write passes against the one settings section. TextOf and BoolOf
 * turn a SettingValue holding the other alternative into an empty text or false rather than an
 * exception. Rows built from a plain variable capture it by reference, so that variable must
 * outlive the table.
 */
#include "SettingsTable.h"

#include <utility>

#include "INIVerkly.h"

namespace {

String TextOf(const SettingValue& Value) {
  const String* text = std::get_if<String>(&Value);
  return text != nullptr ? *text : String();
}

bool BoolOf(const SettingValue& Value) {
  const bool* flag = std::get_if<bool>(&Value);
  return flag != nullptr && *flag;
}

}  // namespace

Setting TextSetting(String Key, String& Variable, String Default) {
  return {std::move(Key), SettingKind::Text, std::move(Default), [&Variable] { return Variable; },
          [&Variable](const SettingValue& Value) { Variable = TextOf(Value); }};
}

Setting BoolSetting(String Key, bool& Variable, bool Default) {
  return {std::move(Key), SettingKind::Boolean, Default, [&Variable] { return Variable; },
          [&Variable](const SettingValue& Value) { Variable = BoolOf(Value); }};
}

Setting ProtectedTextSetting(String Key, String& Variable, String Default) {
  // Reuses the text row's Get and Set and changes only the kind, so reading and writing go through
  // the protected INI routines.
  Setting row = TextSetting(std::move(Key), Variable, std::move(Default));
  row.Kind = SettingKind::ProtectedText;
  return row;
}

Setting ProtectedTextSetting(String Key, std::function<String()> Get,
                             std::function<void(const String&)> Set, String Default) {
  return {std::move(Key), SettingKind::ProtectedText, std::move(Default),
          [Get = std::move(Get)] { return Get(); },
          [Set = std::move(Set)](const SettingValue& Value) { Set(TextOf(Value)); }};
}

void ResetSettings(const SettingsTable& Table) {
  for (const Setting& row : Table) row.Set(row.Default);
}

void ReadSettings(const SettingsTable& Table) {
  for (const Setting& row : Table) {
    // The variable's value, often its Default after ResetSettings, is passed as the read's
    // default; for example, a Boolean row holding true is set to true wherever the file yields the
    // default.
    const SettingValue current = row.Get();
    switch (row.Kind) {
      case SettingKind::Text:
        row.Set(IniReadString(kSettingsSection, row.Key, TextOf(current)));
        break;
      case SettingKind::Boolean:
        row.Set(IniReadBool(kSettingsSection, row.Key, BoolOf(current)));
        break;
      case SettingKind::ProtectedText:
        row.Set(IniReadProtectedString(kSettingsSection, row.Key, TextOf(current)));
        break;
    }
  }
}

void WriteProtectedSettings(const SettingsTable& Table) {
  for (const Setting& row : Table)
    if (row.Kind == SettingKind::ProtectedText)
      IniWriteProtectedString(kSettingsSection, row.Key, TextOf(row.Get()));
}

void WritePlainSettings(const SettingsTable& Table) {
  for (const Setting& row : Table) {
    // ProtectedText rows are skipped here; WriteProtectedSettings writes them.
    if (row.Kind == SettingKind::Text)
      IniWriteString(kSettingsSection, row.Key, TextOf(row.Get()));
    else if (row.Kind == SettingKind::Boolean)
      IniWriteBool(kSettingsSection, row.Key, BoolOf(row.Get()));
  }
}
