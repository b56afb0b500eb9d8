// The window-state rule both programs share, on a real form and the settings file beside a
// program path in a folder of the test's own. One test runs the whole table in turn, so no
// two cases share the file at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "DesktopDoubles.h"
#include "INIVerkly.h"
#include "ScratchFolder.h"
#include "WindowState.h"
#include "Verkly.h"
#include "forms/Forms.h"

namespace {

class TStateForm : public TForm {
 public:
  explicit TStateForm(TComponent* Owner) : TForm(Owner) {
    Load({{.Caption = u"State", .ClientWidth = 300, .ClientHeight = 200}, {}});
  }
};

std::string SettingsPath() { return ToUtf8(ProgramPath()) + ".INI"; }

void WriteSettings(const std::string& text) {
  std::ofstream(SettingsPath(), std::ios::binary | std::ios::trunc) << text;
}

struct RestoreCase {
  const char* name;
  const char* settings;
  TWindowState state;
  bool designSize;  // else 640 x 480, the stored size
};

TEST(WindowState, RestoredAndSavedByTheSameRule) {
  ScratchFolder scratch;
  ProgramFileDouble program(scratch / "Program");
  const RestoreCase restores[] = {
      {"normal with a size", "[Main]\nState=Normal\nWidth=640\nHeight=480\n", wsNormal, false},
      {"no state: normal", "[Main]\nWidth=640\nHeight=480\n", wsNormal, false},
      {"normal without a size keeps the design size", "[Main]\nState=Normal\n", wsNormal, true},
      {"maximized ignores the size", "[Main]\nState=Maximized\nWidth=640\nHeight=480\n",
       wsMaximized, true},
      {"minimized ignores the size", "[Main]\nState=Minimized\nWidth=640\nHeight=480\n",
       wsMinimized, true},
      {"compared exactly: lower case is no state", "[Main]\nState=normal\nWidth=640\nHeight=480\n",
       wsNormal, true},
      {"an unknown state leaves the design", "[Main]\nState=Hidden\nWidth=640\nHeight=480\n",
       wsNormal, true},
  };
  for (const RestoreCase& c : restores) {
    SCOPED_TRACE(c.name);
    WriteSettings(c.settings);
    auto* form = new TStateForm(nullptr);
    const int designWidth = form->Width(), designHeight = form->Height();
    RestoreWindowState(*form);
    EXPECT_EQ(form->WindowState(), c.state);
    EXPECT_EQ(form->Width(), c.designSize ? designWidth : 640);
    EXPECT_EQ(form->Height(), c.designSize ? designHeight : 480);
    delete form;
  }

  struct SaveCase {
    TWindowState state;
    const char* stateText;  // written over a file that held "[Main]\nWidth=1\nHeight=2\n"
  };
  const SaveCase saves[] = {
      {wsNormal, "Normal"},
      {wsMaximized, "Maximized"},
      {wsMinimized, "Minimized"},
  };
  for (const SaveCase& c : saves) {
    SCOPED_TRACE(c.stateText);
    WriteSettings("[Main]\nWidth=1\nHeight=2\n");
    auto* form = new TStateForm(nullptr);
    form->SetWidth(333);
    form->SetHeight(222);
    form->SetWindowState(c.state);
    SaveWindowState(*form);
    EXPECT_EQ(IniReadString(u"Main", u"State", u""), FromUtf8(c.stateText));
    // Only a normal window's size is kept; otherwise the earlier one stays.
    EXPECT_EQ(IniReadInteger(u"Main", u"Width", 0), c.state == wsNormal ? 333 : 1);
    EXPECT_EQ(IniReadInteger(u"Main", u"Height", 0), c.state == wsNormal ? 222 : 2);
    delete form;
  }
  std::remove(SettingsPath().c_str());
}

}  // namespace
