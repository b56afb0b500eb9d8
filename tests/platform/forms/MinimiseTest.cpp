// The minimise command of the main form, the start-up state "Minimized", and the tray's
// double-click rule.
#include <QTimer>
#include <gtest/gtest.h>

#include "DesktopDoubles.h"
#include "MessageBoxRecorder.h"
#include "TestForm.h"
#include "forms/NativeObjects.h"

namespace {

// Every system command is recorded; SC_MINIMIZE hides the form instead of minimising it, and any
// other command goes on to DefaultSysCommand.
class TMainForm : public TForm {
 public:
  explicit TMainForm(TComponent* Owner) : TForm(Owner) {
    Load({{.Caption = u"Main", .ClientWidth = 200, .ClientHeight = 100}, {}});
    OnSysCommand = [this](TWMSysCommand& Message) {
      commands.push_back(Message.CmdType);
      if (Message.CmdType == SC_MINIMIZE)
        Hide();
      else
        DefaultSysCommand(Message);
    };
  }
  std::vector<unsigned> commands;
};

// tray decides whether the double reports a tray, before is the state set before showing, and the
// last three fields are the commands, visibility and state expected after the desktop minimises
// the form.
struct MinimiseCase {
  const char* name;
  bool tray;
  TWindowState before;
  std::vector<unsigned> commands;
  bool showingAfter;
  TWindowState stateAfter;
};

class MinimiseTest : public ::testing::TestWithParam<MinimiseCase> {};

// The window state is changed on the widget as the desktop would. With a tray the handler gets
// SC_MINIMIZE and hides the form, keeping its earlier state; without a tray no command arrives and
// the form stays shown, minimised.
TEST_P(MinimiseTest, DesktopMinimiseReachesTheHandlerOnlyWithATray) {
  const MinimiseCase& c = GetParam();
  SystemTrayDouble tray(c.tray);
  TMainForm* form = nullptr;
  Application->CreateForm(form);
  form->SetWindowState(c.before);
  form->Show();
  // What the desktop does for the title bar's button.
  WidgetOf(form)->setWindowState(WidgetOf(form)->windowState() | Qt::WindowMinimized);
  EXPECT_EQ(form->commands, c.commands);
  EXPECT_EQ(form->Showing(), c.showingAfter);
  EXPECT_EQ(form->WindowState(), c.stateAfter);
  // Shown again, a hidden window comes back in the state it had.
  form->Show();
  // Showing the hidden form again restores the state it had before being hidden.
  EXPECT_EQ(form->WindowState(), c.stateAfter);
  Application->DestroyForms();
}

INSTANTIATE_TEST_SUITE_P(
    States, MinimiseTest,
    ::testing::Values(
        MinimiseCase{"tray_normal_hides", true, wsNormal, {SC_MINIMIZE}, false, wsNormal},
        MinimiseCase{"tray_maximized_hides", true, wsMaximized, {SC_MINIMIZE}, false, wsMaximized},
        MinimiseCase{"no_tray_minimises", false, wsNormal, {}, true, wsMinimized}),
    [](const auto& info) { return std::string(info.param.name); });

// A program's own SetWindowState does not pass through OnSysCommand, even with a tray, so the form
// stays shown and minimised.
TEST(Minimise, TheProgramsOwnMinimiseNeverArrives) {
  SystemTrayDouble tray(true);
  TMainForm* form = nullptr;
  Application->CreateForm(form);
  form->Show();
  form->SetWindowState(wsMinimized);
  EXPECT_TRUE(form->commands.empty());
  EXPECT_EQ(form->WindowState(), wsMinimized);
  EXPECT_TRUE(form->Showing());
  Application->DestroyForms();
}

// The second form created has the same hiding handler, yet the desktop's minimise reaches it as no
// command, and it simply minimises.
TEST(Minimise, ADialogsMinimiseIsNotTheMainFormsCommand) {
  SystemTrayDouble tray(true);
  TMainForm* main = nullptr;
  TMainForm* other = nullptr;
  Application->CreateForm(main);
  Application->CreateForm(other);
  other->Show();
  WidgetOf(other)->setWindowState(Qt::WindowMinimized);
  EXPECT_TRUE(other->commands.empty());
  EXPECT_EQ(other->WindowState(), wsMinimized);
  Application->DestroyForms();
}

struct StartCase {
  const char* name;
  bool tray;
  bool shown;
};

class StartMinimisedTest : public ::testing::TestWithParam<StartCase> {};

// The zero timer fires once Run's loop turns, records visibility and state, then closes the form
// so Run returns 0; shown starts as the opposite of the expected value so a timer that never fires
// fails.
TEST_P(StartMinimisedTest, ShowsNothingWithATrayElseMinimised) {
  const StartCase& c = GetParam();
  SystemTrayDouble tray(c.tray);
  TMainForm* form = nullptr;
  Application->CreateForm(form);
  form->SetWindowState(wsMinimized);
  bool shown = !c.shown;
  TWindowState state = wsNormal;
  QTimer::singleShot(0, [&] {
    shown = form->Showing();
    state = form->WindowState();
    form->Close();
  });
  EXPECT_EQ(Application->Run(), 0);
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(state, wsMinimized);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Start, StartMinimisedTest,
                         ::testing::Values(StartCase{"with_tray_not_shown", true, false},
                                           StartCase{"without_tray_minimised_on_taskbar", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct TrayCase {
  TTrayActivation activation;
  bool geometryEmpty;
  bool doubleClick;
};

// The table pairs each activation with whether the tray's icon geometry is empty: DoubleClick
// always counts, Trigger counts only when the geometry is empty, and the other kinds never count.
TEST(TrayActivation, DoubleClickOncePerDoubleClickOnEveryTray) {
  // clang-format off
  const TrayCase cases[] = {
      {TTrayActivation::DoubleClick, false, true},  // the classic X11 tray
      {TTrayActivation::Trigger, false, false},     // its first click of the two
      {TTrayActivation::Trigger, true, true},       // the D-Bus notifier: activation only
      {TTrayActivation::DoubleClick, true, true},
      {TTrayActivation::Context, false, false},
      {TTrayActivation::Context, true, false},
      {TTrayActivation::MiddleClick, true, false},
      {TTrayActivation::Unknown, false, false},
  };
  // clang-format on
  for (const TrayCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "activation " << static_cast<int>(c.activation)
                                      << ", empty geometry " << c.geometryEmpty);
    EXPECT_EQ(TrayActivationIsDoubleClick(c.activation, c.geometryEmpty), c.doubleClick);
  }
}

}  // namespace
