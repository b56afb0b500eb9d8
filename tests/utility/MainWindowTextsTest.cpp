// The texts and key tests both programs' main windows share, built without a window.
#include <gtest/gtest.h>

#include <string>

#include "MainWindowRules.h"
#include "system/Locale.h"

namespace {

// The count is grouped in threes with the locale's separator: 1234567 gets two separators and 999
// gets none.
TEST(MainWindowTexts, UsersCaptionCountsInEitherLanguage) {
  // Grouped with whatever separator the locale gives (none, when it gives none).
  const std::string sep = ToUtf8(ThousandSeparator());
  const struct {
    bool swedish;
    int64_t count;
    std::string expected;
  } cases[] = {
      {false, 0, "Users: (0)"},
      {false, 3, "Users: (3)"},
      {true, 0, "Användare: (0)"},
      {true, 1, "Användare: (1)"},
      {false, 999, "Users: (999)"},
      {false, 1234, "Users: (1" + sep + "234)"},
      {true, 1234, "Användare: (1" + sep + "234)"},
      {false, 1234567, "Users: (1" + sep + "234" + sep + "567)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + (c.swedish ? " Swedish" : " English"));
    EXPECT_EQ(ToUtf8(UsersCaption(c.swedish, c.count)), c.expected);
  }
}

// The credit is the title followed by the credit words of the chosen language. The caption is the
// language's word for About, a blank, then the title.
TEST(MainWindowTexts, AboutCreditAndCaptionAreBuiltFromTheTitle) {
  const struct {
    bool swedish;
    String title;
    std::string credit, caption;
  } cases[] = {
      {true, u"Vallemo 2010", "Vallemo 2010 av Tollo-teamet.", "Om Vallemo 2010"},
      {false, u"Vallemo 2010", "Vallemo 2010 by the Tollo team.", "About Vallemo 2010"},
      {true, u"Vallemo - Server 2010", "Vallemo - Server 2010 av Tollo-teamet.",
       "Om Vallemo - Server 2010"},
      {false, u"Vallemo - Server 2010", "Vallemo - Server 2010 by the Tollo team.",
       "About Vallemo - Server 2010"},
      // No title: the words and the blank stay.
      {false, u"", " by the Tollo team.", "About "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.title) + (c.swedish ? " Swedish" : " English"));
    EXPECT_EQ(ToUtf8(AboutCredit(c.swedish, c.title)), c.credit);
    EXPECT_EQ(ToUtf8(AboutCaption(c.swedish, c.title)), c.caption);
  }
}

// Only key code 0x41 with Ctrl and neither Shift nor Alt selects all. Mouse-button and
// double-click flags are ignored, and 0x61 does not count.
TEST(MainWindowKeys, SelectAllIsCtrlAloneWithTheLetterA) {
  const struct {
    const char* what;
    WORD key;
    TShiftState shift;
    bool selectsAll;
  } cases[] = {
      {"Ctrl+A", 0x41, {ssCtrl}, true},
      {"Ctrl+A with a mouse button held", 0x41, {ssCtrl, ssLeft}, true},
      {"Ctrl+A in a double click", 0x41, {ssCtrl, ssDouble}, true},
      {"A alone", 0x41, {}, false},
      {"Ctrl+Shift+A", 0x41, {ssCtrl, ssShift}, false},
      {"Ctrl+Alt+A", 0x41, {ssCtrl, ssAlt}, false},
      {"Ctrl+Shift+Alt+A", 0x41, {ssCtrl, ssShift, ssAlt}, false},
      {"Shift+A", 0x41, {ssShift}, false},
      {"Ctrl+B", 0x42, {ssCtrl}, false},
      {"Ctrl with the character code of a small a", 0x61, {ssCtrl}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsSelectAllKey(c.key, c.shift), c.selectsAll);
  }
}

// True when the asked modifier is held and neither of the other two of Shift, Alt and Ctrl is.
// Mouse buttons are ignored, and nothing held gives false.
TEST(MainWindowKeys, OnlyTheOneModifierCountsAmongShiftAltAndCtrl) {
  const struct {
    const char* what;
    TShiftState shift;
    TShiftStateElement modifier;
    bool only;
  } cases[] = {
      {"Shift", {ssShift}, ssShift, true},
      {"Shift with the middle button", {ssShift, ssMiddle}, ssShift, true},
      {"Shift+Ctrl", {ssShift, ssCtrl}, ssShift, false},
      {"Shift+Alt", {ssShift, ssAlt}, ssShift, false},
      {"nothing", {}, ssShift, false},
      {"Alt", {ssAlt}, ssAlt, true},
      {"Ctrl asked, Shift held", {ssShift}, ssCtrl, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OnlyModifierHeld(c.shift, c.modifier), c.only);
  }
}

}  // namespace
