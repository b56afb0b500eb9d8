#include "WindowState.h"

#include "INIVerkly.h"

void RestoreWindowState(TForm& Form) {
  if (IniReadString(u"Main", u"State", u"Normal") == u"Normal") {
    Form.SetWindowState(wsNormal);
    Form.SetWidth(IniReadInteger(u"Main", u"Width", Form.Width()));
    Form.SetHeight(IniReadInteger(u"Main", u"Height", Form.Height()));
  } else if (IniReadString(u"Main", u"State", u"Normal") == u"Maximized") {
    Form.SetWindowState(wsMaximized);
  } else if (IniReadString(u"Main", u"State", u"Normal") == u"Minimized") {
    Form.SetWindowState(wsMinimized);
  }
}

void SaveWindowState(TForm& Form) {
  switch (Form.WindowState()) {
    case wsNormal:
      IniWriteString(u"Main", u"State", u"Normal");
      IniWriteInteger(u"Main", u"Width", Form.Width());
      IniWriteInteger(u"Main", u"Height", Form.Height());
      break;
    case wsMaximized: IniWriteString(u"Main", u"State", u"Maximized"); break;
    case wsMinimized: IniWriteString(u"Main", u"State", u"Minimized"); break;
  }
}
