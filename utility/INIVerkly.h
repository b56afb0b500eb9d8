#pragma once
// Typed reads and writes of one entry of the program's settings file that never fail:
// a read that cannot be done returns Default, a write that cannot be done is dropped.
// An empty FileName means the settings file beside the program file; any other text is
// used as the name of the file instead (relative to the current folder).
#include <cstdint>

#include "system/Text.h"

String IniReadString(String Section, String Ident, String Default, String FileName = u"");
int32_t IniReadInteger(String Section, String Ident, int32_t Default, String FileName = u"");
bool IniReadBool(String Section, String Ident, bool Default, String FileName = u"");
void IniWriteString(String Section, String Ident, String Value, String FileName = u"");
void IniWriteInteger(String Section, String Ident, int32_t Value, String FileName = u"");
void IniWriteBool(String Section, String Ident, bool Value, String FileName = u"");

// For the password entry: the value is stored protected, so that only the same user on
// the same machine can read it back; a plain value from an older file reads unchanged.
// A protected entry that cannot be opened in this run reads as Default and is left as it
// is by a later write of that same Default: only a new password replaces it.
String IniReadProtectedString(String Section, String Ident, String Default, String FileName = u"");
void IniWriteProtectedString(String Section, String Ident, String Value, String FileName = u"");

// The settings file of the program file ProgramFile: its extension (from the last "."
// of its last path component) replaced by ".INI", or ".INI" appended when it has none.
String SettingsFileFor(const String& ProgramFile);
