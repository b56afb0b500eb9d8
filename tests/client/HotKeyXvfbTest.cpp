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

namespace {

xtest::XvfbSession* x = nullptr;

TEST(HotKeyUnderX, CtrlAltAndTheKeyLeftOfOneTogglesTheWindow) {
  ScopedCommandLine english({"/ENGLISH"});
  MessageBoxRecorder boxes;
  Application->SetTitle(u"Vallemo 2010");
  Application->CreateForm(tollo::frmMain);
  Application->CreateForm(tollo::frmOptions);
  tollo::TfrmMain& form = *tollo::frmMain;
  form.Show();
  QWidget* window = form.Widget()->window();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 5000));
  // The key left of 1 on the US layout is the grave accent; another key does nothing.
  ASSERT_TRUE(x->Xdotool({"key", "ctrl+alt+backslash"}));
  EXPECT_TRUE(NothingHappens([&] { return !form.Showing(); })) << "another key hid it";
  ASSERT_TRUE(x->Xdotool({"key", "ctrl+alt+grave"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Showing(); }, 5000))
      << "the hot key did not hide it";
  ASSERT_TRUE(x->Xdotool({"key", "ctrl+alt+grave"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.Showing(); }, 5000))
      << "the hot key did not show it";
  EXPECT_TRUE(boxes.boxes().empty());
  Application->DestroyForms();
}

// The X server of the test's own, started before the application object connects to it.
std::unique_ptr<xtest::XvfbSession> session;

bool StartXvfb() {
  session = std::make_unique<xtest::XvfbSession>();
  if (!session->Ok()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return false;
  }
  x = session.get();
  setenv("DISPLAY", session->Display().c_str(), 1);
  return true;
}

void StopXvfb() {
  x = nullptr;
  session.reset();
}

const TestMainHooks hooks(nullptr, StartXvfb, StopXvfb);

}  // namespace
