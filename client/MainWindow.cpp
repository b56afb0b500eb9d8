// The window as a tray application: hiding to the tray, the toggle of the tray double-click
// and the hot key, the flashing tray icon, the log kept at its newest line, the message box's
// keys, the menu commands.
#include "Main.h"
#include "MainWindowRules.h"
#include "system/ForegroundWindow.h"

namespace tollo {

void TfrmMain::ToggleWindow() { ToggleMainWindow(*this, RE_Messages, txtMessage); }

void TfrmMain::TrayIconMainDblClick(TObject*) { ToggleWindow(); }

void TfrmMain::FormHotKey(TWMHotKey& Message) {
  if (Message.HotKey == static_cast<std::intptr_t>(HotKeyId)) ToggleWindow();
}

void TfrmMain::FormSysCommand(TWMSysCommand& Message) { HideOnMinimise(*this, Message); }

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

void TfrmMain::RE_MessagesChange(TObject*) { KeepLogAtEnd(RE_Messages); }

void TfrmMain::RE_MessagesKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  if (IsSelectAllKey(Key, Shift)) RE_Messages->SelectAll();
}

void TfrmMain::txtMessageEnter(TObject*) { btnSend->SetDefault(true); }

void TfrmMain::txtMessageExit(TObject*) { btnSend->SetDefault(false); }

void TfrmMain::txtMessageKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  if (IsSelectAllKey(Key, Shift)) txtMessage->SelectAll();
  // Shift+Enter: this one Enter makes a line break instead of sending.
  if (OnlyModifierHeld(Shift, ssShift) && Key == VK_RETURN) txtMessage->SetWantReturns(true);
}

void TfrmMain::txtMessageKeyUp(TObject*, WORD&, TShiftState) { txtMessage->SetWantReturns(false); }

void TfrmMain::FormResize(TObject*) { Repaint(); }

void TfrmMain::mnuMainFileQuitClick(TObject*) { Close(); }

void TfrmMain::mnuMainHelpAboutClick(TObject*) { ShowAboutBox(*this); }

}  // namespace tollo
