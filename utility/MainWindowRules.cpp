/*
 * Builds the main windows' texts in Swedish or English and carries out the handlers both programs
 * share. The log is set up once with its dropped-lines notice and kept scrolled to its end on each
 * change. The window hides on the exact minimise command and is toggled from the tray.
 * ShowAboutBox and SetUpLog take the language from IsSwedish at the moment of the call, while the
 * text builders take it as a parameter.
 */
#include "MainWindowRules.h"

#include "REVerkly.h"
#include "Verkly.h"
#include "forms/Application.h"
#include "system/ForegroundWindow.h"

namespace {

// Virtual key code of the letter A.
constexpr WORD kKeyA = 0x41;

}  // namespace

String UsersCaption(bool Swedish, int64_t Count) {
  return ChooseStr(Swedish, u"Användare", u"Users") + u": (" + FormatThousands(Count) + u")";
}

String DroppedLinesNotice(bool Swedish) {
  return ChooseStr(Swedish, u"* Tidigare rader har tagits bort ur loggen.",
                   u"* Earlier lines have been removed from the log.");
}

void SetUpLog(TLabel* Label, TRichEdit* Log) {
  Label->SetFocusControl(Log);
  Log->SetDroppedLinesNotice(DroppedLinesNotice(IsSwedish()), clGreen);
}

String AboutCredit(bool Swedish, const String& Title) {
  return ChooseStr(Swedish, Title + u" av Tollo-teamet.", Title + u" by the Tollo team.");
}

String AboutCaption(bool Swedish, const String& Title) {
  return ChooseStr(Swedish, u"Om", u"About") + u" " + Title;
}

void ShowAboutBox(const TForm& Owner) {
  const bool swedish = IsSwedish();
  AboutBox(Owner.Handle(), AboutCredit(swedish, Application->Title()),
           AboutCaption(swedish, Application->Title()));
}

bool OnlyModifierHeld(TShiftState Shift, TShiftStateElement Modifier) {
  // Intersecting with the three modifiers drops mouse buttons: Ctrl held with the left button
  // gives {ssCtrl}, which matches ssCtrl.
  return Shift * TShiftState{ssShift, ssAlt, ssCtrl} == TShiftState{Modifier};
}

bool IsSelectAllKey(WORD Key, TShiftState Shift) {
  return Key == kKeyA && OnlyModifierHeld(Shift, ssCtrl);
}

void ScrollLogToEnd(TRichEdit* Log) {
  if (Log->Enabled()) Log->Perform(WM_VSCROLL, SB_BOTTOM, 0);
}

void KeepLogAtEnd(TRichEdit* Log) {
  CaretToEnd(Log);
  ScrollLogToEnd(Log);
}

void HideOnMinimise(TForm& Form, TWMSysCommand& Message) {
  // The whole command word: a minimise carrying other low bits is not this one.
  if (Message.CmdType == SC_MINIMIZE) {
    Form.Hide();
    return;
  }
  Form.DefaultSysCommand(Message);
}

void ToggleMainWindow(TForm& Form, TRichEdit* Log, TWinControl* Focus) {
  // Hidden only when it both shows and is the foreground window.
  if (Form.Showing() && Form.Handle() == GetForegroundWindow()) {
    Form.Hide();
    return;
  }
  // A window that shows but lies behind others is not shown again, only brought forward.
  if (!Form.Showing()) Form.Show();
  if (Form.WindowState() == wsMinimized) Form.SetWindowState(wsNormal);
  if (Form.Handle() != GetForegroundWindow()) SetForegroundWindow(Form.Handle());
  // Checked again after Show: no scrolling or focus while the form is still not showing.
  if (!Form.Showing()) return;
  ScrollLogToEnd(Log);
  if (Focus->Enabled()) Focus->SetFocus();
}
