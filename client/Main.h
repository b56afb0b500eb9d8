#pragma once
// The client's main window and the program-wide variables of the unit Main: the settings,
// the copies a log-in takes of them, and the one reader thread.
//
// The window's members, by topic:
//   Main.cpp                the form description, FormCreate, FormDestroy and the settings
//   MainLogIn.cpp           btnLogInClick, the log-in exchange
//   MainSendLogOut.cpp      btnSendClick and btnLogOutClick
//   MainOptionsCommand.cpp  mnuMainFileOptionsClick
//   MainWindow.cpp          the tray, the hot key, the flashing, the log's and message box's
//                           keys and the other menu commands
// What a server reply changes in the window is TClientThread::ProcessReply (ClientThread.cpp).
#include <cstdint>

#include "forms/Forms.h"
#include "sockets/IdTCPClient.h"
#include "system/Text.h"

namespace tollo {

class TClientThread;
class TfrmOptions;

class TfrmMain : public TForm {
 public:
  explicit TfrmMain(TComponent* Owner);

  TMainMenu* mnuMain = nullptr;
  TMenuItem* mnuMainFile = nullptr;
  TMenuItem* mnuMainFileQuit = nullptr;
  TMenuItem* mnuMainHelp = nullptr;
  TMenuItem* mnuMainHelpAbout = nullptr;
  TLabel* lblUsers = nullptr;
  TListBox* lbUsers = nullptr;
  TBitBtn* btnLogIn = nullptr;
  TBitBtn* btnLogOut = nullptr;
  TRichEdit* RE_Messages = nullptr;
  TMemo* txtMessage = nullptr;
  TBitBtn* btnSend = nullptr;
  TIdTCPClient* sckClient = nullptr;  // not a form component: owned by the window object
  TLabel* lblMessages = nullptr;
  TTrayIcon* TrayIconMain = nullptr;
  TTimer* TimerFlash = nullptr;
  TMenuItem* mnuMainFileBreak1 = nullptr;
  TMenuItem* mnuMainFileOptions = nullptr;
  TImageList* ilTray = nullptr;

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormResize(TObject* Sender);
  void btnLogInClick(TObject* Sender);
  void btnLogOutClick(TObject* Sender);
  void btnSendClick(TObject* Sender);
  void mnuMainFileOptionsClick(TObject* Sender);
  void mnuMainFileQuitClick(TObject* Sender);
  void mnuMainHelpAboutClick(TObject* Sender);
  void RE_MessagesChange(TObject* Sender);
  void RE_MessagesKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void txtMessageEnter(TObject* Sender);
  void txtMessageExit(TObject* Sender);
  void txtMessageKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void txtMessageKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
  void TrayIconMainDblClick(TObject* Sender);
  void TimerFlashTimer(TObject* Sender);
  void FormSysCommand(TWMSysCommand& Message);
  void FormHotKey(TWMHotKey& Message);

  // The label above the user list: its word and the count of names the list holds now, in
  // the language of this moment. After every change of the list (a list reply, the log-out).
  void SetUsersLabel();

 private:
  void ToggleWindow();  // the tray double-click and the hot key

  uint32_t HotKeyId = 0;
  TIdTCPClient connection_;
};

// Program-wide variables, UI thread only.
extern TfrmMain* frmMain;
extern TfrmOptions* frmOptions;
extern TClientThread* ClientThread;

// The settings, read at start-up and written at exit; the options dialog edits them.
extern String RemoteHost;
extern String UserName;
extern String Password;
extern bool SoundLogIn;
extern bool SoundLogOut;
extern bool SoundMessage;
extern bool FlashLogIn;
extern bool FlashLogOut;
extern bool FlashMessage;

// The application title and the window's design caption.
extern const String ProgramTitle;

// What the current log-in was made with; empty while logged out.
extern String LogInHost;
extern String LogInUserName;
extern String LogInPassword;

}  // namespace tollo
