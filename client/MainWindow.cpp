// The window as a tray application: hiding to the tray, the toggle of the tray double-click
// and the hot key, the flashing tray icon, the log kept at its newest line, the message box's
// keys, the menu commands.
#include "Main.h"
#include "Verkly.h"
#include "system/ForegroundWindow.h"

namespace tollo {

namespace {

bool OnlyModifier(TShiftState Shift, TShiftStateElement Modifier) {
  return Shift * TShiftState{ssShift, ssAlt, ssCtrl} == TShiftState{Modifier};
}

constexpr WORD kKeyA = 0x41;

}  // namespace

void TfrmMain::ToggleWindow() {
  if (Showing() && Handle() == GetForegroundWindow()) {
    Hide();
    return;
  }
  if (!Showing()) Show();
  if (WindowState() == wsMinimized) SetWindowState(wsNormal);
  if (Handle() != GetForegroundWindow()) SetForegroundWindow(Handle());
  if (Showing()) {
    if (RE_Messages->Enabled()) RE_Messages->Perform(WM_VSCROLL, SB_BOTTOM, 0);
    if (txtMessage->Enabled()) txtMessage->SetFocus();
  }
}

void TfrmMain::TrayIconMainDblClick(TObject*) { ToggleWindow(); }

void TfrmMain::FormHotKey(TWMHotKey& Message) {
  if (Message.HotKey == static_cast<std::intptr_t>(HotKeyId)) ToggleWindow();
}

void TfrmMain::FormSysCommand(TWMSysCommand& Message) {
  // Only the exact minimise command hides; one with other low bits is carried out as usual.
  if (Message.CmdType == SC_MINIMIZE) {
    Hide();
  } else {
    DefaultSysCommand(Message);
  }
}

void TfrmMain::TimerFlashTimer(TObject*) {
  TrayIconMain->SetIconIndex(TimerFlash->Tag() == 0 ? 0 : 1);
  if (Handle() == GetForegroundWindow()) {
    TrayIconMain->SetIconIndex(0);
    TimerFlash->SetTag(0);
    TimerFlash->SetEnabled(false);
    return;
  }
  TimerFlash->SetTag(TimerFlash->Tag() == 0 ? 1 : 0);
}

void TfrmMain::RE_MessagesChange(TObject*) {
  RE_Messages->SetSelStart(RE_Messages->GetTextLen());
  RE_Messages->SetSelLength(0);
  if (RE_Messages->Enabled()) RE_Messages->Perform(WM_VSCROLL, SB_BOTTOM, 0);
}

void TfrmMain::RE_MessagesKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  if (OnlyModifier(Shift, ssCtrl) && Key == kKeyA) RE_Messages->SelectAll();
}

void TfrmMain::txtMessageEnter(TObject*) { btnSend->SetDefault(true); }

void TfrmMain::txtMessageExit(TObject*) { btnSend->SetDefault(false); }

void TfrmMain::txtMessageKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  if (OnlyModifier(Shift, ssCtrl) && Key == kKeyA) txtMessage->SelectAll();
  // Shift+Enter: this one Enter makes a line break instead of sending.
  if (OnlyModifier(Shift, ssShift) && Key == VK_RETURN) txtMessage->SetWantReturns(true);
}

void TfrmMain::txtMessageKeyUp(TObject*, WORD&, TShiftState) { txtMessage->SetWantReturns(false); }

void TfrmMain::FormResize(TObject*) { Repaint(); }

void TfrmMain::mnuMainFileQuitClick(TObject*) { Close(); }

void TfrmMain::mnuMainHelpAboutClick(TObject*) {
  AboutBox(Handle(),
           // The server's credit, with the client's title.
           ChooseStr(IsSwedish(), Application->Title() + u" av Tollo-teamet.",
                     Application->Title() + u" by the Tollo team."),
           ChooseStr(IsSwedish(), u"Om", u"About") + u" " + Application->Title());
}

}  // namespace tollo
