// The client's global hot key on a real X server (one of the test's own): Ctrl+Alt and the
// key left of 1 pressed with xdotool hides the window in front and brings it back.
#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

#include "Main.h"
#include "MessageBoxRecorder.h"
#include "Options.h"
#include "PrivateNetwork.h"
#include "PrivateProgramFolder.h"
#include "ScopedCommandLine.h"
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
  EXPECT_FALSE(QTest::qWaitFor([&] { return !form.Showing(); }, 500)) << "another key hid it";
  ASSERT_TRUE(x->Xdotool({"key", "ctrl+alt+grave"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Showing(); }, 5000))
      << "the hot key did not hide it";
  ASSERT_TRUE(x->Xdotool({"key", "ctrl+alt+grave"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.Showing(); }, 5000))
      << "the hot key did not show it";
  EXPECT_TRUE(boxes.boxes().empty());
  Application->DestroyForms();
}

}  // namespace

int main(int argc, char** argv) {
  if (!EnterPrivateNetwork()) return 1;
  PrivateProgramFolder folder("Tollo");
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no X server.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  auto session = std::make_unique<xtest::XvfbSession>();
  if (!session->Ok()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  x = session.get();
  setenv("DISPLAY", session->Display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int result;
  {
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
