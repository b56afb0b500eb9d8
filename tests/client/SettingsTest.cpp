// The settings read at start-up and written at exit, and the window's texts by language.
#include "ClientWindow.h"
#include "INIVerkly.h"

namespace {

// EndProgram writes the settings file, and the helpers below read it back.
class SettingsTest : public ClientWindowTest {
 protected:
  // The keys of the file in the order they stand in it.
  static std::vector<std::string> KeysInFile() {
    // Splits the text at each '\n' and keeps what comes before the first '='; lines without one,
    // such as "[Main]", are skipped. For example, "[Main]\nState=Normal\nWidth=577" gives
    // {"State", "Width"}, and the final line counts even without a newline.
    std::vector<std::string> keys;
    std::string text = SettingsText();
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      size_t eq = line.find('=');
      if (eq != std::string::npos) keys.push_back(line.substr(0, eq));
      at = end + 1;
    }
    return keys;
  }
  // The "<missing>" default tells an absent key apart from an empty value.
  static std::string Entry(const char16_t* key) {
    return ToUtf8(IniReadString(u"Main", key, u"<missing>"));
  }
};

class SwedishSettingsTest : public SettingsTest {
 protected:
  // The command line is put in place while the fixture is built, so it is already there when the
  // test body calls StartProgram.
  SwedishSettingsTest() { commandLineSwedish_.emplace(std::vector<std::string>{"/SWEDISH"}); }
  std::optional<ScopedCommandLine> commandLineSwedish_;
};

// There is no settings file, so every value is a default; the client area starts at 577 by 337,
// which is also the minimum.
TEST_F(SettingsTest, AFirstStartUsesTheDefaultsAndTheExitWritesEveryEntryInOrder) {
  StartProgram();
  EXPECT_EQ(tollo::RemoteHost, u"127.0.0.1");
  EXPECT_EQ(tollo::UserName, u"");
  EXPECT_EQ(tollo::Password, u"");
  EXPECT_TRUE(tollo::SoundLogIn && tollo::SoundLogOut && tollo::SoundMessage);
  EXPECT_TRUE(tollo::FlashLogIn && tollo::FlashLogOut && tollo::FlashMessage);
  EXPECT_EQ(form().WindowState(), wsNormal);
  EXPECT_EQ(form().ClientWidth(), 577);
  EXPECT_EQ(form().ClientHeight(), 337);
  // The outer size is read while the form still exists, to compare against what the exit writes.
  const int width = form().Width(), height = form().Height();
  EXPECT_GE(form().Constraints()->MinWidth(), 577);
  EXPECT_GE(form().Constraints()->MinHeight(), 337);
  EXPECT_EQ(ToUtf8(form().TrayIconMain->Hint()), "Vallemo 2010");
  EndProgram();
  // The password goes first, so that a plain one of an older file never reaches a new file.
  EXPECT_EQ(KeysInFile(),
            (std::vector<std::string>{"Password", "State", "Width", "Height", "RemoteHost",
                                      "UserName", "SoundLogIn", "SoundLogOut", "SoundMessage",
                                      "FlashLogIn", "FlashLogOut", "FlashMessage"}));
  EXPECT_EQ(Entry(u"State"), "Normal");
  EXPECT_EQ(Entry(u"Width"), std::to_string(width));
  EXPECT_EQ(Entry(u"Height"), std::to_string(height));
  EXPECT_EQ(Entry(u"RemoteHost"), "127.0.0.1");
  EXPECT_EQ(Entry(u"UserName"), "");
  EXPECT_EQ(Entry(u"Password"), "");
  for (const char16_t* key : {u"SoundLogIn", u"SoundLogOut", u"SoundMessage", u"FlashLogIn",
                              u"FlashLogOut", u"FlashMessage"}) {
    EXPECT_EQ(Entry(key), "1") << ToUtf8(key);
  }
}

// A switch is false only for 0. "yes" is not an integer and empty is no value, so both give the
// default true; "2" and "-1" are nonzero and so true.
TEST_F(SettingsTest, TheSwitchesAndTextsAreReadAndAPlainPasswordIsWrittenBackProtected) {
  WriteSettings(
      "[Main]\nRemoteHost=chat.example\nUserName=ann b\nPassword=plain old\nSoundLogIn=0\n"
      "SoundLogOut=yes\nSoundMessage=2\nFlashLogIn=0\nFlashLogOut=\nFlashMessage=-1\n");
  StartProgram();
  EXPECT_EQ(tollo::RemoteHost, u"chat.example");
  EXPECT_EQ(tollo::UserName, u"ann b");
  EXPECT_EQ(tollo::Password, u"plain old");
  EXPECT_FALSE(tollo::SoundLogIn);
  EXPECT_TRUE(tollo::SoundLogOut);  // not an integer: the default
  EXPECT_TRUE(tollo::SoundMessage);
  EXPECT_FALSE(tollo::FlashLogIn);
  EXPECT_TRUE(tollo::FlashLogOut);
  EXPECT_TRUE(tollo::FlashMessage);
  EndProgram();
  // The plain password read at start is written back protected: neither the entry nor any other
  // part of the file still holds the plain text.
  EXPECT_NE(Entry(u"Password"), "plain old");
  EXPECT_EQ(SettingsText().find("plain old"), std::string::npos);
  EXPECT_EQ(ToUtf8(IniReadProtectedString(u"Main", u"Password", u"")), "plain old");
  EXPECT_EQ(Entry(u"SoundLogIn"), "0");
  EXPECT_EQ(Entry(u"SoundLogOut"), "1");
  EXPECT_EQ(Entry(u"FlashLogIn"), "0");
}

// Only the exact "Maximized" maximizes: "maximized" falls back to Normal. A normal Width of 100 is
// still raised to the 577 minimum client width.
TEST_F(SettingsTest, TheWindowStateRule) {
  const struct {
    std::string file;
    TWindowState state;
    int clientWidth;  // -1: not checked
  } cases[] = {
      {"[Main]\nState=Normal\nWidth=100\nHeight=100\n", wsNormal, 577},
      {"[Main]\nState=maximized\nWidth=900\nHeight=700\n", wsNormal, 577},
      {"[Main]\nState=Maximized\nWidth=900\nHeight=700\n", wsMaximized, -1},
      {"[Main]\nState=Minimized\n", wsMinimized, -1},
  };
  // Each case writes its file and runs a full start and exit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteSettings(c.file);
    StartProgram();
    EXPECT_EQ(form().WindowState(), c.state);
    if (c.clientWidth >= 0) {
      EXPECT_EQ(form().ClientWidth(), c.clientWidth);
    }
    EndProgram();
  }
}

// A maximized window keeps the Width and Height from the file instead of writing its maximized
// size.
TEST_F(SettingsTest, AMaximizedWindowWritesOnlyItsStateAndAGrownOneItsSize) {
  WriteSettings("[Main]\nState=Maximized\nWidth=901\nHeight=702\n");
  StartProgram();
  EndProgram();
  EXPECT_EQ(Entry(u"State"), "Maximized");
  EXPECT_EQ(Entry(u"Width"), "901");
  EXPECT_EQ(Entry(u"Height"), "702");
  WriteSettings("[Main]\nState=Normal\nWidth=800\nHeight=600\n");
  StartProgram();
  // A saved size that fits above the minimum is applied; GE allows for the frame.
  EXPECT_GE(form().Width(), 800);
  EXPECT_GE(form().Height(), 600);
  const int width = form().Width(), height = form().Height();
  // Hidden to the tray, the window keeps and saves its state and size.
  form().DispatchSysCommand(SC_MINIMIZE);
  EndProgram();
  EXPECT_EQ(Entry(u"State"), "Normal");
  EXPECT_EQ(Entry(u"Width"), std::to_string(width));
  EXPECT_EQ(Entry(u"Height"), std::to_string(height));
}

TEST_F(SettingsTest, EnglishCaptions) {
  StartProgram();
  tollo::TfrmMain& f = form();
  EXPECT_EQ(ToUtf8(f.Caption()), "Vallemo 2010");
  EXPECT_EQ(ToUtf8(f.mnuMainFile->Caption()), "&File");
  EXPECT_EQ(ToUtf8(f.mnuMainFileOptions->Caption()), "&Options...");
  EXPECT_EQ(ToUtf8(f.mnuMainFileBreak1->Caption()), "-");
  EXPECT_EQ(ToUtf8(f.mnuMainFileQuit->Caption()), "&Quit!");
  EXPECT_EQ(ToUtf8(f.mnuMainHelp->Caption()), "&Help");
  EXPECT_EQ(ToUtf8(f.mnuMainHelpAbout->Caption()), "&About...");
  EXPECT_EQ(ToUtf8(f.btnLogIn->Caption()), "Log In!");
  EXPECT_EQ(ToUtf8(f.btnLogOut->Caption()), "Log Out!");
  EXPECT_EQ(ToUtf8(f.lblMessages->Caption()), "Messages:");
  EXPECT_EQ(ToUtf8(f.btnSend->Caption()), "&Send!");
  EXPECT_EQ(ToUtf8(f.lblUsers->Caption()), "Users: (0)");
  EXPECT_TRUE(LoggedOutState());
}

TEST_F(SwedishSettingsTest, SwedishDesignTexts) {
  StartProgram();
  tollo::TfrmMain& f = form();
  EXPECT_EQ(ToUtf8(f.Caption()), "Vallemo 2010");
  EXPECT_EQ(ToUtf8(f.mnuMainFile->Caption()), "&Arkiv");
  EXPECT_EQ(ToUtf8(f.mnuMainFileOptions->Caption()), "&Alternativ...");
  EXPECT_EQ(ToUtf8(f.mnuMainFileQuit->Caption()), "&Avsluta!");
  EXPECT_EQ(ToUtf8(f.mnuMainHelp->Caption()), "&Hjälp");
  EXPECT_EQ(ToUtf8(f.mnuMainHelpAbout->Caption()), "&Om...");
  EXPECT_EQ(ToUtf8(f.btnLogIn->Caption()), "Logga in!");
  EXPECT_EQ(ToUtf8(f.btnLogOut->Caption()), "Logga ut!");
  EXPECT_EQ(ToUtf8(f.lblMessages->Caption()), "Meddelanden:");
  EXPECT_EQ(ToUtf8(f.btnSend->Caption()), "&Skicka!");
  EXPECT_EQ(ToUtf8(f.lblUsers->Caption()), "Användare: (0)");
}

}  // namespace
