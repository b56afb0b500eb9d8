#pragma once
// The server's main window and everything the connection threads share: the user list, its
// lock, the pending log line and the server password.
#include <memory>
#include <vector>

#include "DisplayPacer.h"
#include "DisplayQueue.h"
#include "GuardedText.h"
#include "forms/Forms.h"
#include "sockets/IdBroadcastLock.h"
#include "sockets/IdContext.h"
#include "sockets/IdTCPServer.h"

namespace tollos {

// One logged-in user. Owned by its connection's handler from the join to the leave;
// UsersList only refers to it.
struct TThreadsAndUsers {
  TIdContext* Context = nullptr;
  String UserName;
};

// The password every client must send; empty: no password, every connection is refused.
// Replaced by the UI thread, read by connection threads, each read a whole copy.
extern TGuardedText ServerPassword;

// The application title and the window's design caption.
extern const String ProgramTitle;

// Taken by connection threads only, never while they read from a connection. A thread
// waiting for it keeps sending its own output queue (see TIdBroadcastLock). Guards:
// UsersList, LogText and LogColor, every write to a logged-in user's connection, and the order
// of the display hand-offs. Created and freed by the main window.
extern TIdBroadcastLock* UsersLock;
// Guarded by UsersLock: the logged-in users in join order.
extern std::vector<TThreadsAndUsers*>* UsersList;
// Guarded by UsersLock: the log line about to be shown, empty between events, and its colour.
extern String LogText;
extern TColor LogColor;

class TfrmMain : public TForm {
 public:
  explicit TfrmMain(TComponent* Owner);
  ~TfrmMain() override;

  TMainMenu* mnuMain = nullptr;
  TMenuItem* mnuMainFile = nullptr;
  TMenuItem* mnuMainFileQuit = nullptr;
  TMenuItem* mnuMainHelp = nullptr;
  TMenuItem* mnuMainHelpAbout = nullptr;
  TListBox* lbUsers = nullptr;
  TRichEdit* RE_Messages = nullptr;
  TLabel* lblMessages = nullptr;
  TLabel* lblUsers = nullptr;
  TIdTCPServer* sckServer = nullptr;
  TTrayIcon* TrayIconMain = nullptr;
  TMenuItem* mnuMainFileSetPassword = nullptr;
  TMenuItem* mnuMainFileBreak1 = nullptr;
  TImageList* ilIcons = nullptr;

  // UI thread.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormSysCommand(TWMSysCommand& Message);
  void FormResize(TObject* Sender);
  void TrayIconMainDblClick(TObject* Sender);
  void RE_MessagesChange(TObject* Sender);
  void RE_MessagesKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void mnuMainFileQuitClick(TObject* Sender);
  void mnuMainFileSetPasswordClick(TObject* Sender);
  void mnuMainHelpAboutClick(TObject* Sender);

  // A connection's own thread, from its accept to its end.
  void sckServerExecute(TIdContext& AContext);

  // Connection threads holding UsersLock: hand the current user list, or the pending log
  // line, to the UI thread without waiting for it.
  void UpdateUserList();
  void FlushLogLine();

 private:
  void ShowUserList(const std::vector<String>& Names);

  std::unique_ptr<TIdTCPServer> server_;
  std::shared_ptr<TDisplayQueue> display_;
  std::unique_ptr<TDisplayPacer> pacer_;
};

extern TfrmMain* frmMain;

}  // namespace tollos
