/*
 * Restores a form's window state at start and saves it at exit through the settings section, with
 * "Width" and "Height" read and written only for the normal state.
 */
#include "WindowState.h"

#include "INIVerkly.h"
#include "SettingsTable.h"

void RestoreWindowState(TForm& Form) {
  if (IniReadString(kSettingsSection, u"State", u"Normal") == u"Normal") {
    Form.SetWindowState(wsNormal);
    // The form's current size is the read's default, so the design size stays wherever the file
    // yields the default.
    Form.SetWidth(IniReadInteger(kSettingsSection, u"Width", Form.Width()));
    Form.SetHeight(IniReadInteger(kSettingsSection, u"Height", Form.Height()));
  } else if (IniReadString(kSettingsSection, u"State", u"Normal") == u"Maximized") {
    Form.SetWindowState(wsMaximized);
  } else if (IniReadString(kSettingsSection, u"State", u"Normal") == u"Minimized") {
    Form.SetWindowState(wsMinimized);
  }
}

void SaveWindowState(TForm& Form) {
  switch (Form.WindowState()) {
    case wsNormal:
      IniWriteString(kSettingsSection, u"State", u"Normal");
      IniWriteInteger(kSettingsSection, u"Width", Form.Width());
      IniWriteInteger(kSettingsSection, u"Height", Form.Height());
      break;
    case wsMaximized: IniWriteString(kSettingsSection, u"State", u"Maximized"); break;
    case wsMinimized: IniWriteString(kSettingsSection, u"State", u"Minimized"); break;
  }
}
