/*
 * Checks the message-box helpers through a recorder that keeps each box's owner, text, caption and
 * style. An empty caption is replaced by a default chosen by the command-line language. Any other
 * caption, even a single space, is passed through unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "MessageBoxRecorder.h"
#include "ScopedCommandLine.h"
#include "Verkly.h"

TEST(MessageBoxesTest, CaptionDefaultsPerLanguageAndAGivenOneIsKept) {
  using Box = void (*)(HWND, const String&, const String&);
  struct Case {
    const char* name;
    Box box;
    const char* language;
    String caption;
    String shownCaption;
    unsigned style;
  };
  // The last four rows show that only an empty caption gets a default: a Swedish caption under
  // /ENGLISH, an English one under /SWEDISH and a lone space all come back exactly as given.
  const Case cases[] = {
      {"InfoBox", InfoBox, "/SWEDISH", u"", u"Information", MB_OK | MB_ICONINFORMATION},
      {"InfoBox", InfoBox, "/ENGLISH", u"", u"Information", MB_OK | MB_ICONINFORMATION},
      {"ErrorBox", ErrorBox, "/SWEDISH", u"", u"Fel", MB_OK | MB_ICONERROR},
      {"ErrorBox", ErrorBox, "/ENGLISH", u"", u"Error", MB_OK | MB_ICONERROR},
      {"AboutBox", AboutBox, "/SWEDISH", u"", u"Om...", MB_OK | MB_ICONINFORMATION},
      {"AboutBox", AboutBox, "/ENGLISH", u"", u"About...", MB_OK | MB_ICONINFORMATION},
      {"AboutBox", AboutBox, "/SWEDISH", u"Om Vallemo", u"Om Vallemo", MB_OK | MB_ICONINFORMATION},
      {"AboutBox", AboutBox, "/ENGLISH", u"Om Vallemo", u"Om Vallemo", MB_OK | MB_ICONINFORMATION},
      {"ErrorBox", ErrorBox, "/SWEDISH", u"Error", u"Error", MB_OK | MB_ICONERROR},
      {"InfoBox", InfoBox, "/ENGLISH", u" ", u" ", MB_OK | MB_ICONINFORMATION},
  };
  int owner = 0;
  // The owner is only compared by value, so the address of a local int serves as a distinct
  // non-null handle.
  HWND handle = reinterpret_cast<HWND>(&owner);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.language + " caption \"" + ToUtf8(c.caption) + "\"");
    // Both guards live inside the loop, so each row starts with its own language switch and an
    // empty recorder, which is why exactly one box is expected.
    ScopedCommandLine commandLine({c.language});
    MessageBoxRecorder recorder;
    c.box(handle, u"Text \u00e5", c.caption);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    const MessageBoxRecorder::Box& shown = recorder.boxes()[0];
    EXPECT_EQ(shown.owner, handle);
    EXPECT_EQ(shown.text, u"Text \u00e5");
    EXPECT_EQ(shown.caption, c.shownCaption);
    EXPECT_EQ(shown.style, c.style);
  }
}

// ErrorBox also takes just an owner and a text; the caption then falls back to the language
// default, and a null owner is recorded as null.
TEST(MessageBoxesTest, CaptionCanBeLeftOut) {
  ScopedCommandLine commandLine({"/ENGLISH"});
  MessageBoxRecorder recorder;
  ErrorBox(nullptr, u"Could not connect");
  ASSERT_EQ(recorder.boxes().size(), 1u);
  EXPECT_EQ(recorder.boxes()[0].owner, nullptr);
  EXPECT_EQ(recorder.boxes()[0].caption, u"Error");
}
