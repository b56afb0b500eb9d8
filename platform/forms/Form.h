#pragma once
// A window of the program. How a program declares one:
//
//   // Password.h
//   class TfrmPassword : public TForm {
//    public:
//     explicit TfrmPassword(TComponent* Owner);
//     TEdit* txtPassword = nullptr;
//     TLabel* lblPassword = nullptr;
//     TBitBtn* btnOK = nullptr;
//     TBitBtn* btnCancel = nullptr;
//     void FormCreate(TObject* Sender);
//   };
//
//   // Password.cpp
//   namespace {
//   const TFormDescription kDescription = {
//       {.Caption = u"Lösenord...", .ClientWidth = 249, .ClientHeight = 129,
//        .BorderStyle = bsSingle, .BorderIcons = {biSystemMenu, biMinimize}},
//       {
//           // component             name            parent left top width height anchors
//           //   design text   font              tab  other settings
//           {&TfrmPassword::txtPassword, u"txtPassword", u"", 24, 40, 201, 23, {akLeft, akTop},
//            u"", {u"Fixedsys", 0, 12}, 0, {.MaxLength = 256, .PasswordChar = u'*'}},
//           {&TfrmPassword::lblPassword, u"lblPassword", u"", 24, 24, 57, 13, {akLeft, akTop},
//            u"Lösenord:"},
//           {&TfrmPassword::btnOK, u"btnOK", u"", 128, 72, 97, 33, {akLeft, akTop}, u"OK", {}, 1,
//            {.Default = true, .ModalResult = mrOk}},
//           {&TfrmPassword::btnCancel, u"btnCancel", u"", 24, 72, 97, 33, {akLeft, akTop},
//            u"Avbryt", {}, 2, {.Cancel = true, .ModalResult = mrCancel}},
//       }};
//   }  // namespace
//
//   TfrmPassword::TfrmPassword(TComponent* Owner) : TForm(Owner) {
//     Load(kDescription);
//     OnCreate = Event(this, &TfrmPassword::FormCreate);
//   }
//
//   // main: Application->CreateForm(frmPassword);  // constructs, then runs OnCreate
//
// Handlers are std::function members (OnCreate, OnClick, OnKeyDown, ...); Event() binds a
// member function of the form to one. The window messages arrive in OnSysCommand (WM_SYSCOMMAND)
// and OnHotKey (WM_HOTKEY); a handler that does not take a command passes it to
// DefaultSysCommand. Every exception that escapes a handler is shown in the application's
// error box. UI thread only.
//
// The minimise command: every minimise that the user or the desktop asks for reaches the
// main form's OnSysCommand as exactly SC_MINIMIZE while the desktop has a notification area
// (SystemTrayAvailable); without one it is carried out as usual and does not arrive, so a
// window can always be brought back. A minimise the program makes itself never arrives, nor
// does a window manager's late taking of a window the program showed minimised and then
// restored before the manager got to it (the program's later state holds).
#include <functional>
#include <memory>

#include "forms/Canvas.h"
#include "forms/Control.h"
#include "forms/FormDescription.h"
#include "forms/Messages.h"
#include "system/WindowHandle.h"

class TMainMenu;
class TButton;

enum TWindowState { wsNormal, wsMinimized, wsMaximized };

class TForm;

// The form's smallest (and largest; 0: none) outer size.
class TSizeConstraints {
 public:
  explicit TSizeConstraints(TForm* Owner) : owner_(Owner) {}
  int MinWidth() const { return minWidth_; }
  void SetMinWidth(int Value);
  int MinHeight() const { return minHeight_; }
  void SetMinHeight(int Value);
  int MaxWidth() const { return maxWidth_; }
  int MaxHeight() const { return maxHeight_; }

 private:
  friend class TForm;  // grows the values set before the frame was known
  TForm* owner_;
  int minWidth_ = 0, minHeight_ = 0, maxWidth_ = 0, maxHeight_ = 0;
};

// Binds a member function of a form (or any object) to an event.
template <class T, class R, class... A>
auto Event(T* Object, R (T::*Method)(A...)) {
  return [Object, Method](A... Args) { (Object->*Method)(std::forward<A>(Args)...); };
}

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* Owner);
  // Does not run OnDestroy: Free() (or the application at its end) does that first.
  ~TForm() override;

  // Creates and places the components of Description, stores each in its member, and sets
  // the form's own settings. Call once, from the derived constructor.
  void Load(const TFormDescription& Description);
  // Runs OnDestroy (once), then deletes the form.
  void Free();

  String Caption() const;
  void SetCaption(const String& Caption);
  // Outer size (frame, caption and menu bar included) is Width/Height; the client area is
  // what the controls lie on.
  int Left() const override;
  int Top() const override;
  int Width() const override;
  int Height() const override;
  void SetBounds(int Left, int Top, int Width, int Height) override;
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientSize(int Width, int Height);
  int ClientAreaWidth() const override { return ClientWidth(); }
  int ClientAreaHeight() const override { return ClientHeight(); }
  TSizeConstraints* Constraints() { return &constraints_; }
  void SetBorderIcons(TBorderIcons Icons);
  // Read while hidden: the state the form will show in.
  TWindowState WindowState() const;
  void SetWindowState(TWindowState State);
  TColor Color() const { return color_; }
  void SetColor(TColor Color);
  TCanvas* Canvas() { return &canvas_; }
  // The window's identity (GetForegroundWindow, RegisterHotKey, message box owners).
  HWND Handle() const;
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* Menu);
  // The control of this form that has (or last had) the focus.
  TWinControl* ActiveControl() const { return activeControl_; }

  void SetVisible(bool Visible) override;
  bool Showing() const override;
  // Shows the window (in its window state) and brings it to the front.
  void Show();
  void Hide();
  void BringToFront();
  // Asks to close, as the close box does. The main form's close ends the message loop; a
  // modal form's close ends ShowModal with mrCancel.
  void Close();
  // Shows the form modal to every other window and returns once ModalResult is set (a button's
  // ModalResult, Enter on the default button, Esc on the cancel button; the close box and the
  // end of the application give mrCancel). Hand-offs are served meanwhile.
  TModalResult ShowModal();
  void SetModalResult(TModalResult Result);
  bool Modal() const { return modal_; }

  // Carries a system command out the usual way: restore, maximise, minimise, close.
  void DefaultSysCommand(TWMSysCommand& Message);

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnResize;
  TNotifyEvent OnPaint;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  std::function<void(TWMSysCommand& Message)> OnSysCommand;
  std::function<void(TWMHotKey& Message)> OnHotKey;

  // Platform use.
  void DoCreate();
  void DoDestroy();
  void DispatchSysCommand(unsigned Command);
  void DispatchHotKey(std::intptr_t Id);
  void DispatchPaint(TNativePainter* Painter);
  void DispatchResize();
  bool CloseRequested();  // the close box; false when the window stays
  bool ClickDefaultButton();
  bool ClickCancelButton();
  void ControlFocused(TWinControl* Control);
  void ControlDestroyed(TWinControl* Control);
  void WindowStateChangedByDesktop(TWindowState Old, TWindowState New);
  void Exposed();          // the desktop has the window on the screen
  void FrameMayBeKnown();  // the desktop may have told the frame by now
  void ApplyConstraints();
  void LayoutClient();
  // Runs a handler, showing an escaping exception in the application's error box.
  static void Guard(const std::function<void()>& Handler);

 private:
  void ShowInState();
  void MoveToCentre();
  void WatchExposure();
  // The frame's width on each side.
  struct TFrame {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Null() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    int Width() const { return left + right; }
    int Height() const { return top + bottom; }
  };
  TFrame Frame() const;
  TSizeConstraints constraints_{this};
  TCanvas canvas_;
  TMainMenu* menu_ = nullptr;
  TWinControl* activeControl_ = nullptr;
  std::function<void()> quitModalLoop_;  // while ShowModal waits; empty otherwise
  TColor color_ = clBtnFace;
  TPosition position_ = poScreenCenter;
  TFormBorderStyle borderStyle_ = bsSizeable;
  TBorderIcons borderIcons_ = {biSystemMenu, biMinimize, biMaximize};
  TWindowState state_ = wsNormal;  // while hidden: the state to show in
  TModalResult modalResult_ = mrNone;
  bool modal_ = false;
  bool created_ = false;
  bool destroyed_ = false;
  bool positioned_ = false;
  bool frameKnown_ = false;  // the desktop has told the frame
  bool sizeSet_ = false;     // the outer size was changed before the frame was known
  int outerWantedWidth_ = 0, outerWantedHeight_ = 0;  // to keep once the frame is known
  mutable TFrame frame_;                              // the frame last told while shown
  bool centreOnFrame_ = false;         // centred at the first show: again once the frame is known
  bool minimisedShowPending_ = false;  // shown minimised, not yet on the screen
  bool exposureWatched_ = false;
  bool programStateChange_ = false;
};
