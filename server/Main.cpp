#include "Main.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "ChatProtocol.h"
#include "Handler.h"
#include "INIVerkly.h"
#include "Icons.h"
#include "LogLines.h"
#include "MainWindowRules.h"
#include "Password.h"
#include "REVerkly.h"
#include "SettingsTable.h"
#include "Verkly.h"
#include "WindowState.h"

namespace tollos {

TGuardedText ServerPassword;
TIdBroadcastLock* UsersLock = nullptr;
std::vector<TThreadsAndUsers*>* UsersList = nullptr;
String LogText;
TColor LogColor = clGreen;
TfrmMain* frmMain = nullptr;
const String ProgramTitle = u"Vallemo - Server 2010";

namespace {

// The server's settings: key, variable, kind and default. The window's state and size follow
// the rule of WindowState.h.
const SettingsTable& Settings() {
  static const SettingsTable kTable = {
      ProtectedTextSetting(
          u"Password", [] { return ServerPassword.Get(); },
          [](const String& Value) { ServerPassword.Set(Value); }, u""),
  };
  return kTable;
}

// clang-format off
const TFormDescription kDescription = {
    {.Caption = ProgramTitle, .ClientWidth = 577, .ClientHeight = 281,
     .Position = poScreenCenter, .BorderStyle = bsSizeable},
    {
        // component  name  parent  left top width height  anchors  design text  font  tab
        //   other settings
        {&TfrmMain::mnuMain, u"mnuMain"},
        {&TfrmMain::mnuMainFile, u"mnuMainFile", u"mnuMain", 0, 0, 0, 0, {}, u"&Arkiv"},
        {&TfrmMain::mnuMainFileSetPassword, u"mnuMainFileSetPassword", u"mnuMainFile", 0, 0, 0, 0,
         {}, u"&Ange lösenord...", {}, -1, {.ShortCut = ShortCut('P', {ssCtrl})}},
        {&TfrmMain::mnuMainFileBreak1, u"mnuMainFileBreak1", u"mnuMainFile", 0, 0, 0, 0, {}, u"-"},
        {&TfrmMain::mnuMainFileQuit, u"mnuMainFileQuit", u"mnuMainFile", 0, 0, 0, 0, {},
         u"&Avsluta!", {}, -1, {.ShortCut = ShortCut('Q', {ssCtrl})}},
        {&TfrmMain::mnuMainHelp, u"mnuMainHelp", u"mnuMain", 0, 0, 0, 0, {}, u"&Hjälp"},
        {&TfrmMain::mnuMainHelpAbout, u"mnuMainHelpAbout", u"mnuMainHelp", 0, 0, 0, 0, {},
         u"&Om...", {}, -1, {.ShortCut = ShortCut(VK_F1, {})}},
        {&TfrmMain::lbUsers, u"lbUsers", u"", 24, 40, 201, 217, {akLeft, akTop, akBottom}, u"",
         {u"Fixedsys", 0, 12}, 0, {.Sorted = true, .ItemHeight = 15}},
        {&TfrmMain::RE_Messages, u"RE_Messages", u"", 232, 40, 321, 217,
         {akLeft, akTop, akRight, akBottom}, u"", {u"Fixedsys", 0, 12}, 1,
         {.ReadOnly = true, .ScrollBars = ssVertical, .WordWrap = true}},
        {&TfrmMain::lblMessages, u"lblMessages", u"", 232, 24, 80, 13, {akLeft, akTop},
         u"Meddelanden:"},
        {&TfrmMain::lblUsers, u"lblUsers", u"", 24, 24, 88, 13, {akLeft, akTop},
         u"Användare: (0)"},
        {&TfrmMain::ilIcons, u"ilIcons"},
        {&TfrmMain::TrayIconMain, u"TrayIconMain"},
    }};
// clang-format on

}  // namespace

TfrmMain::TfrmMain(TComponent* Owner) : TForm(Owner) {
  Load(kDescription);
  OnCreate = Event(this, &TfrmMain::FormCreate);
  OnDestroy = Event(this, &TfrmMain::FormDestroy);
  OnResize = Event(this, &TfrmMain::FormResize);
  OnSysCommand = [this](TWMSysCommand& Message) { FormSysCommand(Message); };
  TrayIconMain->OnDblClick = Event(this, &TfrmMain::TrayIconMainDblClick);
  RE_Messages->OnChange = Event(this, &TfrmMain::RE_MessagesChange);
  RE_Messages->OnKeyDown = [this](TObject* Sender, WORD& Key, TShiftState Shift) {
    RE_MessagesKeyDown(Sender, Key, Shift);
  };
  mnuMainFileQuit->OnClick = Event(this, &TfrmMain::mnuMainFileQuitClick);
  mnuMainFileSetPassword->OnClick = Event(this, &TfrmMain::mnuMainFileSetPasswordClick);
  mnuMainHelpAbout->OnClick = Event(this, &TfrmMain::mnuMainHelpAboutClick);

  ilIcons->Add(ServerIcon());
  TrayIconMain->SetIcons(ilIcons);
  TrayIconMain->SetIconIndex(0);
  TrayIconMain->SetVisible(true);

  // The queued call holds the queue only weakly and checks it on the UI thread, so a wake-up
  // that arrives after the window has begun to stop touches nothing.
  display_ = std::make_shared<TDisplayQueue>(
      [this] {
        std::weak_ptr<TDisplayQueue> queue = display_;
        TThread::Queue([this, queue] {
          if (auto alive = queue.lock(); alive && !alive->Stopped()) pacer_->Woken();
        });
      },
      RE_Messages->TextBound());
  pacer_ = std::make_unique<TDisplayPacer>(
      this, display_, RE_Messages->TextBound(),
      [this](const String& Lines, TColor Color) { AddColoredLine(RE_Messages, Lines, Color, {}); },
      [this](const std::vector<String>& Names) { ShowUserList(Names); },
      [this](std::size_t Bytes) { RE_Messages->MakeRoom(Bytes); });
  SetUpLog(lblMessages, RE_Messages);

  // The server is active in the window's description: it listens from here on, before
  // FormCreate. A port that cannot be bound ends the window's creation with the error.
  server_ = std::make_unique<TIdTCPServer>();
  sckServer = server_.get();
  sckServer->SetDefaultPort(ChatProtocol::Port);
  sckServer->SetListenQueue(ChatProtocol::ListenQueue);
  sckServer->OnExecute = [this](TIdContext& AContext) { sckServerExecute(AContext); };
  sckServer->SetActive(true);
}

TfrmMain::~TfrmMain() {
  if (display_) display_->Stop();
  server_.reset();  // inactive already after FormDestroy; here for a window never created
}

void TfrmMain::FormCreate(TObject*) {
  if (!IsSwedish()) {
    Application->SetTitle(ProgramTitle);
    SetCaption(Application->Title());
    mnuMainFile->SetCaption(u"&File");
    mnuMainFileQuit->SetCaption(u"&Quit!");
    mnuMainHelp->SetCaption(u"&Help");
    mnuMainHelpAbout->SetCaption(u"&About...");
    mnuMainFileSetPassword->SetCaption(u"&Set password...");
    lblMessages->SetCaption(u"Messages:");
  }
  RE_Messages->SetMenuCaptions(ChooseStr(IsSwedish(), u"&Kopiera", u"&Copy"),
                               ChooseStr(IsSwedish(), u"Markera &allt", u"Select &All"));
  lblUsers->SetCaption(UsersCaption(IsSwedish(), lbUsers->Count()));
  Constraints()->SetMinWidth(Width());
  Constraints()->SetMinHeight(Height());
  RestoreWindowState(*this);
  TrayIconMain->SetHint(Application->Title());
  UsersLock = new TIdBroadcastLock;
  UsersList = new std::vector<TThreadsAndUsers*>;
  ReadSettings(Settings());
  if (ServerPassword.Get().empty())
    InfoBox(Handle(),
            ChooseStr(IsSwedish(),
                      u"Ange lösenord i \"Arkiv => Ange lösenord...\" för att aktivera servern.",
                      u"Set password in \"File => Set password...\" to activate the server."));
}

void TfrmMain::FormDestroy(TObject*) {
  // The password first, so a plain one from an older file is never copied into a new file.
  // Only the UI thread replaces it, so it is the one the window had.
  WriteProtectedSettings(Settings());
  SaveWindowState(*this);
  display_->Stop();  // from here on no update reaches the window
  pacer_->Stop();
  sckServer->SetActive(false);
  delete UsersList;
  UsersList = nullptr;
  delete UsersLock;
  UsersLock = nullptr;
}

// --- Display hand-off ---

void TfrmMain::UpdateUserList() {
  try {
    display_->Post(TUserListSnapshot{UserNames()});
  } catch (...) {
  }  // A lost update leaves the display as it was.
}

void TfrmMain::FlushLogLine() {
  try {
    if (LogText.empty()) return;
    display_->Post(TLogLineUpdate{LogText, LogColor});
    LogText.clear();
  } catch (...) {
  }  // A lost update leaves the display as it was.
}

void TfrmMain::ShowUserList(const std::vector<String>& Names) {
  try {
    lbUsers->Items()->BeginUpdate();
    lbUsers->Items()->Clear();
    for (const String& name : Names) lbUsers->Items()->Add(name);
    lbUsers->Items()->EndUpdate();
    lblUsers->SetCaption(UsersCaption(IsSwedish(), lbUsers->Count()));
  } catch (...) {
  }  // The next snapshot applies normally.
}

// --- Connection handler ---

void TfrmMain::sckServerExecute(TIdContext& AContext) {
  const String peerAddress = AContext.Binding->PeerIP;
  String userName;
  if (!Handshake(AContext, userName)) return;
  TThreadsAndUsers own{&AContext, userName};
  if (!Join(*this, own, peerAddress)) return AContext.Connection->Disconnect();
  RelayPosts(*this, own);
  AContext.Connection->Disconnect();
  Leave(*this, own, peerAddress);
}

// --- Window ---

void TfrmMain::FormSysCommand(TWMSysCommand& Message) { HideOnMinimise(*this, Message); }

void TfrmMain::TrayIconMainDblClick(TObject*) { ToggleMainWindow(*this, RE_Messages, lbUsers); }

void TfrmMain::RE_MessagesChange(TObject*) { KeepLogAtEnd(RE_Messages); }

void TfrmMain::RE_MessagesKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  if (IsSelectAllKey(Key, Shift)) RE_Messages->SelectAll();
}

void TfrmMain::FormResize(TObject*) { Repaint(); }

void TfrmMain::mnuMainFileQuitClick(TObject*) { Close(); }

void TfrmMain::mnuMainFileSetPasswordClick(TObject*) {
  frmPassword->txtPassword->SetText(ServerPassword.Get());
  if (frmPassword->ShowModal() == mrOk) {
    ServerPassword.Set(frmPassword->txtPassword->Text());
    InfoBox(Handle(),
            ChooseStr(IsSwedish(), u"Ändringarna gäller för nya anslutningar från och med nu.",
                      u"The changes apply to new connections from now on."));
  } else {
    frmPassword->txtPassword->SetText(ServerPassword.Get());
  }
}

void TfrmMain::mnuMainHelpAboutClick(TObject*) { ShowAboutBox(*this); }

}  // namespace tollos
