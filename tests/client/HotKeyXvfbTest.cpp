// The client's global hot key on a real X server (one of the test's own): Ctrl+Alt and the
// key left of 1 pressed with xdotool hides the window in front and brings it back.
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

#include "Main.h"
#include "MessageBoxRecorder.h"
#include "NothingHappens.h"
#include "Options.h"
#include "ScopedCommandLine.h"
#include "TestMain.h"
#include "XvfbSession.h"
#include "forms/NativeObjects.h"

namespace {

TEST(HotKeyUnderX, CtrlAltAndTheKeyLeftOfOneTogglesTheWindow) {
  ScopedCommandLine english({"/ENGLISH"});
  MessageBoxRecorder boxes;
  Application->SetTitle(u"Vallemo 2010");
  Application->CreateForm(tollo::frmMain);
  Application->CreateForm(tollo::frmOptions);
  tollo::TfrmMain& form = *tollo::frmMain;
  form.Show();
  QWidget* window = WidgetOf(&form)->window();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 5000));
  // The key left of 1 on the US layout is the grave accent; another key does nothing.
  ASSERT_TRUE(xtest::OwnXvfb().Xdotool({"key", "ctrl+alt+backslash"}));
  EXPECT_TRUE(NothingHappens([&] { return !form.Showing(); })) << "another key hid it";
  ASSERT_TRUE(xtest::OwnXvfb().Xdotool({"key", "ctrl+alt+grave"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Showing(); }, 5000))
      << "the hot key did not hide it";
  ASSERT_TRUE(xtest::OwnXvfb().Xdotool({"key", "ctrl+alt+grave"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.Showing(); }, 5000))
      << "the hot key did not show it";
  EXPECT_TRUE(boxes.boxes().empty());
  Application->DestroyForms();
}

const TestMainHooks hooks(nullptr, xtest::StartOwnXvfb, xtest::StopOwnXvfb);

}  // namespace
