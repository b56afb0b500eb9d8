// The main window's form description, its creation and destroy handlers, the settings and
// the program-wide variables.
#include "Main.h"

#include "ChatProtocol.h"
#include "ClientThread.h"
#include "Glyphs.h"
#include "MainWindowRules.h"
#include "SettingsTable.h"
#include "Verkly.h"
#include "WindowState.h"
#include "system/HotKey.h"

namespace tollo {

TfrmMain* frmMain = nullptr;
TfrmOptions* frmOptions = nullptr;
TClientThread* ClientThread = nullptr;

// Each starts at its default in the settings table below.
String RemoteHost;
String UserName;
String Password;
bool SoundLogIn;
bool SoundLogOut;
bool SoundMessage;
bool FlashLogIn;
bool FlashLogOut;
bool FlashMessage;

const String ProgramTitle = u"Vallemo 2010";

String LogInHost;
String LogInUserName;
String LogInPassword;

namespace {

// The client's settings: key, variable, kind and default, read in this order at start-up.
const SettingsTable& Settings() {
  static const SettingsTable kTable = {
      TextSetting(u"RemoteHost", RemoteHost, u"127.0.0.1"),
      TextSetting(u"UserName", UserName, u""),
      ProtectedTextSetting(u"Password", Password, u""),
      BoolSetting(u"SoundLogIn", SoundLogIn, true),
      BoolSetting(u"SoundLogOut", SoundLogOut, true),
      BoolSetting(u"SoundMessage", SoundMessage, true),
      BoolSetting(u"FlashLogIn", FlashLogIn, true),
      BoolSetting(u"FlashLogOut", FlashLogOut, true),
      BoolSetting(u"FlashMessage", FlashMessage, true),
  };
  return kTable;
}

// The settings variables hold their defaults from the moment the program is loaded.
[[maybe_unused]] const bool settingsAtDefaults = (ResetSettings(Settings()), true);

const TFormDescription& Description() {
  static const TFontSpec kFixed = {u"Fixedsys", 0, 12};
  // clang-format off
  static const TFormDescription kDescription = {
      {.Caption = ProgramTitle, .ClientWidth = 577, .ClientHeight = 337,
       .Font = {u"Verdana", 0, 11}},
      {
          // component  name  parent  left top width height  anchors  design text  font  tab
          //   other settings
          {&TfrmMain::mnuMain, u"mnuMain"},
          {&TfrmMain::mnuMainFile, u"mnuMainFile", u"mnuMain", 0, 0, 0, 0, {}, u"&Arkiv"},
          {&TfrmMain::mnuMainFileOptions, u"mnuMainFileOptions", u"mnuMainFile", 0, 0, 0, 0, {},
           u"&Alternativ...", {}, -1, {.ShortCut = ShortCut('P', {ssCtrl})}},
          {&TfrmMain::mnuMainFileBreak1, u"mnuMainFileBreak1", u"mnuMainFile", 0, 0, 0, 0, {},
           u"-"},
          {&TfrmMain::mnuMainFileQuit, u"mnuMainFileQuit", u"mnuMainFile", 0, 0, 0, 0, {},
           u"&Avsluta!", {}, -1, {.ShortCut = ShortCut('Q', {ssCtrl})}},
          {&TfrmMain::mnuMainHelp, u"mnuMainHelp", u"mnuMain", 0, 0, 0, 0, {}, u"&Hjälp"},
          {&TfrmMain::mnuMainHelpAbout, u"mnuMainHelpAbout", u"mnuMainHelp", 0, 0, 0, 0, {},
           u"&Om...", {}, -1, {.ShortCut = ShortCut(VK_F1, {})}},
          {&TfrmMain::lblUsers, u"lblUsers", u"", 24, 24, 88, 13, {akLeft, akTop},
           u"Användare: (0)"},
          {&TfrmMain::lblMessages, u"lblMessages", u"", 232, 24, 80, 13, {akLeft, akTop},
           u"Meddelanden:"},
          {&TfrmMain::lbUsers, u"lbUsers", u"", 24, 40, 201, 217, {akLeft, akTop, akBottom}, u"",
           kFixed, 0, {.Enabled = false, .Sorted = true}},
          {&TfrmMain::btnLogIn, u"btnLogIn", u"", 24, 264, 97, 49, {akLeft, akBottom},
           u"Logga in!", {}, 1, {.Glyph = ButtonGlyph(kGlyphLogIn)}},
          {&TfrmMain::btnLogOut, u"btnLogOut", u"", 128, 264, 97, 49, {akLeft, akBottom},
           u"Logga ut!", {}, 2, {.Enabled = false, .Glyph = ButtonGlyph(kGlyphLogOut)}},
          {&TfrmMain::RE_Messages, u"RE_Messages", u"", 232, 40, 321, 217,
           {akLeft, akTop, akRight, akBottom}, u"", kFixed, 3,
           {.Enabled = false, .ReadOnly = true, .ScrollBars = ssVertical}},
          {&TfrmMain::txtMessage, u"txtMessage", u"", 232, 264, 217, 49,
           {akLeft, akRight, akBottom}, u"", kFixed, 4,
           {.Enabled = false, .MaxLength = ChatProtocol::MaxTextBytes, .ScrollBars = ssVertical,
            .WordWrap = true, .WantReturns = false}},
          {&TfrmMain::btnSend, u"btnSend", u"", 456, 264, 97, 49, {akRight, akBottom},
           u"&Skicka!", {}, 5, {.Enabled = false, .Glyph = ButtonGlyph(kGlyphSend)}},
          {&TfrmMain::ilTray, u"ilTray"},
          {&TfrmMain::TrayIconMain, u"TrayIconMain"},
          {&TfrmMain::TimerFlash, u"TimerFlash", u"", 0, 0, 0, 0, {}, u"", {}, -1,
           {.Enabled = false, .Interval = 250, .Tag = 0}},
      }};
  // clang-format on
  return kDescription;
}

}  // namespace

TfrmMain::TfrmMain(TComponent* Owner) : TForm(Owner) {
  Load(Description());
  sckClient = &connection_;
  sckClient->SetPort(ChatProtocol::Port);
  sckClient->SetIPVersion(Id_IPv4);
  sckClient->SetConnectTimeout(ChatProtocol::ConnectTimeoutMs);
  sckClient->SetReadTimeout(ChatProtocol::ReadTimeoutMs);
  ilTray->SetSize(16, 16);
  ilTray->Add(TrayImage(kTrayEmpty));
  ilTray->Add(TrayImage(kTrayWritten));
  TrayIconMain->SetIcons(ilTray);
  TrayIconMain->SetIconIndex(0);
  TrayIconMain->SetVisible(true);

  OnCreate = Event(this, &TfrmMain::FormCreate);
  OnDestroy = Event(this, &TfrmMain::FormDestroy);
  OnResize = Event(this, &TfrmMain::FormResize);
  OnSysCommand = Event(this, &TfrmMain::FormSysCommand);
  OnHotKey = Event(this, &TfrmMain::FormHotKey);
  btnLogIn->OnClick = Event(this, &TfrmMain::btnLogInClick);
  btnLogOut->OnClick = Event(this, &TfrmMain::btnLogOutClick);
  btnSend->OnClick = Event(this, &TfrmMain::btnSendClick);
  mnuMainFileOptions->OnClick = Event(this, &TfrmMain::mnuMainFileOptionsClick);
  mnuMainFileQuit->OnClick = Event(this, &TfrmMain::mnuMainFileQuitClick);
  mnuMainHelpAbout->OnClick = Event(this, &TfrmMain::mnuMainHelpAboutClick);
  RE_Messages->OnChange = Event(this, &TfrmMain::RE_MessagesChange);
  SetUpLog(lblMessages, RE_Messages);
  RE_Messages->OnKeyDown = Event(this, &TfrmMain::RE_MessagesKeyDown);
  txtMessage->OnEnter = Event(this, &TfrmMain::txtMessageEnter);
  txtMessage->OnExit = Event(this, &TfrmMain::txtMessageExit);
  txtMessage->OnKeyDown = Event(this, &TfrmMain::txtMessageKeyDown);
  txtMessage->OnKeyUp = Event(this, &TfrmMain::txtMessageKeyUp);
  TrayIconMain->OnDblClick = Event(this, &TfrmMain::TrayIconMainDblClick);
  TimerFlash->OnTimer = Event(this, &TfrmMain::TimerFlashTimer);
}

void TfrmMain::SetUsersLabel() {
  lblUsers->SetCaption(UsersCaption(IsSwedish(), lbUsers->Count()));
}

void TfrmMain::FormCreate(TObject*) {
  // 1. English texts.
  if (!IsSwedish()) {
    Application->SetTitle(ProgramTitle);
    SetCaption(Application->Title());
    mnuMainFile->SetCaption(u"&File");
    mnuMainFileQuit->SetCaption(u"&Quit!");
    mnuMainHelp->SetCaption(u"&Help");
    mnuMainHelpAbout->SetCaption(u"&About...");
    mnuMainFileOptions->SetCaption(u"&Options...");
    btnLogIn->SetCaption(u"Log In!");
    btnLogOut->SetCaption(u"Log Out!");
    lblMessages->SetCaption(u"Messages:");
    btnSend->SetCaption(u"&Send!");
  }
  RE_Messages->SetMenuCaptions(ChooseStr(IsSwedish(), u"&Kopiera", u"&Copy"),
                               ChooseStr(IsSwedish(), u"Markera &allt", u"Select &All"));
  // 2. The user label.
  SetUsersLabel();
  // 3. The global hot key; neither the atom nor the registration is tested.
  const bool swedish = IsSwedish();
  HotKeyId = GlobalAddAtomW(swedish ? u"[CTRL+ALT+§]" : u"[CTRL+ALT+`]");
  RegisterHotKey(Handle(), static_cast<int>(HotKeyId), MOD_CONTROL + MOD_ALT,
                 swedish ? VK_OEM_5 : VK_OEM_3);
  // 4. The reader thread, idle until the first log-in.
  ClientThread = new TClientThread(sckClient);
  ClientThread->Start();
  // 5. Never smaller than designed.
  Constraints()->SetMinWidth(Width());
  Constraints()->SetMinHeight(Height());
  // 6. Window state and size.
  RestoreWindowState(*this);
  // 7. Settings, each with its current value as the default.
  ReadSettings(Settings());
  // 8. Tray hint.
  TrayIconMain->SetHint(Application->Title());
}

void TfrmMain::FormDestroy(TObject*) {
  // 1. The hot key and its atom.
  UnregisterHotKey(Handle(), static_cast<int>(HotKeyId));
  GlobalDeleteAtom(static_cast<ATOM>(HotKeyId));
  // 2. Close the connection first, so the reader's read fails at once; then stop the reader.
  try {
    sckClient->Disconnect();
    if (ClientThread != nullptr) {
      ClientThread->Terminate();
      ClientThread->WaitFor();
      delete ClientThread;
      ClientThread = nullptr;
    }
  } catch (...) {
    // Dropped: the settings are written all the same.
  }
  // 3. Settings: the password first, so a plain one from an older file is never copied into a
  // new file; then the window state and size, then the others in table order.
  WriteProtectedSettings(Settings());
  SaveWindowState(*this);
  WritePlainSettings(Settings());
}

}  // namespace tollo
