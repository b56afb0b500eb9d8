/*
 * Wraps a FormWindow widget as a program window. Load builds the components from a description,
 * and the outer geometry is the widget's size plus a frame that the desktop reports only after the
 * window is shown. Show goes through ShowInState, which centres the window, shows it in the stored
 * state and calls FrameMayBeKnown; Exposed calls it again once the window is on the screen, and a
 * known frame then grows the constraints and restores a wanted outer size. ShowModal runs a nested
 * QEventLoop that SetModalResult quits through quitModalLoop_. Desktop minimises reach
 * OnSysCommand through WindowStateChangedByDesktop, while programStateChange_ hides the program's
 * own state changes; every handler runs under Guard.
 */
#include "forms/Form.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "forms/Application.h"
#include "forms/Button.h"
#include "forms/FormWindow.h"
#include "forms/Menu.h"
#include "forms/Native.h"
#include "forms/NativeObjects.h"
#include "system/SystemTray.h"

namespace {

FormWindow* WindowOf(const TForm* Form) { return static_cast<FormWindow*>(WidgetOf(Form)); }

Qt::WindowStates QtState(TWindowState State) {
  switch (State) {
    case wsMinimized: return Qt::WindowMinimized;
    case wsMaximized: return Qt::WindowMaximized;
    default: return Qt::WindowNoState;
  }
}

}  // namespace

void TSizeConstraints::SetMinWidth(int Value) {
  minWidth_ = Value;
  owner_->ApplyConstraints();
}
void TSizeConstraints::SetMinHeight(int Value) {
  minHeight_ = Value;
  owner_->ApplyConstraints();
}

TForm::TForm(TComponent* Owner) : TWinControl(Owner, TNativeControl(new FormWindow(this))) {
  Native().Client = WindowOf(this)->Client();
  // Closing a window must not end the application by itself; CloseRequested tells Application when
  // the main form closes.
  if (qApp != nullptr) qApp->setQuitOnLastWindowClosed(false);
  // 8 point Verdana, which Assign turns into 11 pixels.
  Font()->Assign(TFontSpec{u"Verdana", 8});
  SetColor(clBtnFace);
}

TForm::~TForm() {
  WindowOf(this)->Detach();
  if (Application != nullptr) Application->FormDestroyed(this);
  activeControl_ = nullptr;
  DestroyComponents();
}

void TForm::Load(const TFormDescription& D) {
  SetCaption(D.Form.Caption);
  SetColor(D.Form.Color);
  Font()->Assign(D.Form.Font);
  position_ = D.Form.Position;
  // The border style is stored before SetBorderIcons, SetClientSize and ApplyConstraints, which
  // all read it.
  borderStyle_ = D.Form.BorderStyle;
  borderIcons_ = D.Form.BorderIcons;
  SetBorderIcons(borderIcons_);
  // Only a designed position is taken from the description; poScreenCenter waits for the first
  // show.
  if (position_ == poDesigned) WidgetOf(this)->move(D.Form.Left, D.Form.Top);
  SetClientSize(D.Form.ClientWidth, D.Form.ClientHeight);
  for (const TComponentRow& row : D.Components) {
    TComponent* c = row.Component.Create(this);
    c->SetName(row.Name);
    c->SetTag(row.Settings.Tag);
    // A parent named by a row is looked up among the components created by earlier rows.
    TComponent* parent =
        row.Parent.empty() ? static_cast<TComponent*>(this) : FindComponent(row.Parent);
    c->Place(*this, parent, row);
    c->ApplyDesign(row.Settings, row.Text);
    row.Component.Assign(*this, c);
  }
  ApplyTabOrder();
  // The first TMainMenu among the components becomes the form's menu bar.
  for (int i = 0; i < ComponentCount(); ++i) {
    if (auto* menu = dynamic_cast<TMainMenu*>(Components(i))) {
      SetMenu(menu);
      break;
    }
  }
  // Runs last, so a fixed form locks the size just set, menu bar included.
  ApplyConstraints();
}

void TForm::Free() {
  // OnDestroy runs before the delete because the destructor does not run it.
  DoDestroy();
  delete this;
}

String TForm::Caption() const { return FromQString(WidgetOf(this)->windowTitle()); }
void TForm::SetCaption(const String& Caption) {
  WidgetOf(this)->setWindowTitle(ToQString(Caption));
}

// The widget's geometry is placed without the frame, so the frame is taken off: a geometry x of
// 108 with an 8-pixel left frame gives Left 100.
int TForm::Left() const { return WidgetOf(this)->geometry().x() - Frame().left; }
int TForm::Top() const { return WidgetOf(this)->geometry().y() - Frame().top; }
int TForm::Width() const { return WidgetOf(this)->width() + Frame().Width(); }
int TForm::Height() const { return WidgetOf(this)->height() + Frame().Height(); }

// The frame as the desktop last told it while the window was shown: a window manager takes
// its frame away while the window is hidden, and the outer size must not shrink with it.
TForm::TFrame TForm::Frame() const {
  const QWidget* w = WidgetOf(this);
  if (w->isVisible()) {
    if (QWindow* window = w->windowHandle()) {
      const QMargins m = window->frameMargins();
      // A null margin, as reported before a window manager frames the window, leaves the last
      // frame in place.
      if (!m.isNull()) frame_ = {m.left(), m.top(), m.right(), m.bottom()};
    }
  }
  return frame_;
}

void TForm::SetBounds(int Left, int Top, int Width, int Height) {
  QWidget* w = WidgetOf(this);
  // Before the frame is known, a changed outer size is remembered. For example, Width 400 with no
  // frame yet sizes the widget to 400; when an 8+8 frame arrives, FrameMayBeKnown resizes the
  // widget to 384 so the outer width stays 400.
  if (!frameKnown_ && (Width != this->Width() || Height != this->Height())) {
    sizeSet_ = true;
    outerWantedWidth_ = Width;
    outerWantedHeight_ = Height;
  }
  const TFrame frame = Frame();
  w->move(Left, Top);
  w->resize(std::max(Width - frame.Width(), 0), std::max(Height - frame.Height(), 0));
  LayoutClient();
}

int TForm::ClientWidth() const { return ClientWidgetOf(this)->width(); }
int TForm::ClientHeight() const { return ClientWidgetOf(this)->height(); }

void TForm::SetClientSize(int Width, int Height) {
  FormWindow* w = WindowOf(this);
  const bool fixed = borderStyle_ != bsSizeable;
  // setFixedSize has locked a fixed form, so the lock is lifted for the resize to take;
  // ApplyConstraints then locks the new size.
  if (fixed) {
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  // The menu bar lies inside the widget above the client, so its height is added: a 249 by 129
  // client with a 20-pixel bar makes the widget 249 by 149.
  w->resize(std::max(Width, 0), std::max(Height, 0) + w->MenuBarHeight());
  LayoutClient();
  if (fixed) ApplyConstraints();
}

void TForm::LayoutClient() { WindowOf(this)->LayoutClient(); }

void TForm::ApplyConstraints() {
  QWidget* w = WidgetOf(this);
  if (borderStyle_ != bsSizeable) {
    // A fixed form is locked at its current widget size, whatever the constraints say.
    w->setFixedSize(w->size());
    return;
  }
  const TFrame frame = Frame();
  // Constraints are outer sizes, so the frame is taken off, never going below 0: MinWidth 300 with
  // an 8+8 frame gives a widget minimum of 284. A maximum of 0 means no limit.
  w->setMinimumSize(std::max(constraints_.MinWidth() - frame.Width(), 0),
                    std::max(constraints_.MinHeight() - frame.Height(), 0));
  w->setMaximumSize(
      constraints_.MaxWidth() > 0 ? constraints_.MaxWidth() - frame.Width() : QWIDGETSIZE_MAX,
      constraints_.MaxHeight() > 0 ? constraints_.MaxHeight() - frame.Height() : QWIDGETSIZE_MAX);
}

void TForm::SetBorderIcons(TBorderIcons Icons) {
  borderIcons_ = Icons;
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  // bsNone replaces the title flags with a frameless window, but the icon flags below are still
  // added.
  if (borderStyle_ == bsNone) flags = Qt::Window | Qt::FramelessWindowHint;
  if (Icons.Contains(biSystemMenu)) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (Icons.Contains(biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
  if (Icons.Contains(biMaximize) && borderStyle_ == bsSizeable)
    flags |= Qt::WindowMaximizeButtonHint;
  const bool visible = WidgetOf(this)->isVisible();
  // setWindowFlags hides a shown widget, so a form that was visible is shown again.
  WidgetOf(this)->setWindowFlags(flags);
  if (visible) WidgetOf(this)->show();
}

TWindowState TForm::WindowState() const {
  // A hidden widget does not hold the state to show in, so state_ answers.
  if (!WidgetOf(this)->isVisible()) return state_;
  const Qt::WindowStates s = WidgetOf(this)->windowState();
  if (s & Qt::WindowMinimized) return wsMinimized;
  if (s & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

void TForm::SetWindowState(TWindowState State) {
  state_ = State;
  // While the form is hidden only state_ changes; ShowInState applies it at the next show.
  if (!WidgetOf(this)->isVisible()) return;
  // Marks the change as the program's, so WindowStateChangedByDesktop ignores it.
  programStateChange_ = true;
  WidgetOf(this)->setWindowState(QtState(State));
  programStateChange_ = false;
}

void TForm::SetColor(TColor Color) {
  color_ = Color;
  QWidget* client = ClientWidgetOf(this);
  QPalette palette = client->palette();
  palette.setColor(QPalette::Window, ToQColor(Color));
  client->setPalette(palette);
}

HWND TForm::Handle() const { return HandleOf(WidgetOf(this)); }

void TForm::SetMenu(TMainMenu* Menu) {
  menu_ = Menu;
  FormWindow* w = WindowOf(this);
  if (QMenuBar* old = w->MenuBar()) {
    w->SetMenuBar(nullptr);
    // deleteLater leaves the deletion to the event loop, so a bar whose event is being handled is
    // not deleted under it.
    old->deleteLater();
  }
  if (Menu != nullptr) {
    auto* bar = new QMenuBar(w);
    TMenuItem* root = Menu->Items();
    for (int i = 0; i < root->Count(); ++i) {
      TMenuItem* item = root->Items(i);
      // Top-level items with a submenu become bar menus; the rest become plain actions on the bar.
      if (QMenu* menu = SubMenuOf(item))
        bar->addMenu(menu);
      else
        bar->addAction(ActionOf(item));
    }
    // Short-cuts work while the window is active, whether or not a menu is open.
    std::vector<TMenuItem*> pending{root};
    // Walks the whole item tree with an explicit stack; the root itself is never added, only
    // descendants whose ShortCut is nonzero.
    while (!pending.empty()) {
      TMenuItem* item = pending.back();
      pending.pop_back();
      for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* child = item->Items(i);
        if (child->ShortCut() != 0) w->addAction(ActionOf(child));
        pending.push_back(child);
      }
    }
    bar->setFont(ToQFont(*Font()));
    bar->show();
    // The client size is read before the bar is set and restored after, so adding the bar grows
    // the window instead of shrinking the client.
    const int clientW = ClientWidth(), clientH = ClientHeight();
    w->SetMenuBar(bar);
    SetClientSize(clientW, clientH);
  }
}

void TForm::SetVisible(bool Visible) {
  if (Visible)
    Show();
  else
    Hide();
}

bool TForm::Showing() const { return WidgetOf(this)->isVisible(); }

void TForm::ShowInState() {
  QWidget* w = WidgetOf(this);
  // Centres only at the first show and only for poScreenCenter; positioned_ keeps a later show
  // where the window was.
  centreOnFrame_ = !positioned_ && position_ == poScreenCenter;
  if (centreOnFrame_) MoveToCentre();
  positioned_ = true;
  WatchExposure();
  // Until the desktop has it on the screen, a minimise it reports is its taking of this show.
  minimisedShowPending_ = state_ == wsMinimized;
  // Brackets the show so the state change it causes is not reported as the desktop's.
  programStateChange_ = true;
  switch (state_) {
    case wsMinimized: w->showMinimized(); break;
    case wsMaximized: w->showMaximized(); break;
    default: w->showNormal(); break;
  }
  programStateChange_ = false;
  // Some platforms tell the frame at once, so it is checked right after the show.
  FrameMayBeKnown();
  LayoutClient();
}

void TForm::MoveToCentre() {
  QWidget* w = WidgetOf(this);
  // Falls back to the primary screen while the widget has none; with no screen at all the window
  // stays put.
  QScreen* screen = w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // Centres by outer size: an area 1920 wide and Width 400 give x = 760. Before the frame is known
  // that size lacks the frame, so FrameMayBeKnown centres again.
  w->move(area.x() + (area.width() - Width()) / 2, area.y() + (area.height() - Height()) / 2);
}

void TForm::WatchExposure() {
  // The window's exposure watch is started only once, however often the form is shown.
  if (exposureWatched_) return;
  exposureWatched_ = true;
  WindowOf(this)->WatchExposure();
}

void TForm::Exposed() {
  // Once on the screen, a later minimise report is the user's, not the desktop taking a minimised
  // show.
  minimisedShowPending_ = false;
  FrameMayBeKnown();
}

// The desktop tells the frame only once it has taken the window: at once on some platforms,
// some time after the first show under a window manager (which puts its frame around the
// window when it gets to it). Until then the frame counts as none: Width/Height are the size
// last set, or the design's client area and menu bar. Once the frame is known, a size the
// program set is kept as the outer size (a size saved at exit comes back unchanged); a form
// left at its design size keeps its designed client area, and the constraints set so far
// (taken from that design size) grow by the frame with it, so the minimum stays the size the
// window opens with.
void TForm::FrameMayBeKnown() {
  QWidget* w = WidgetOf(this);
  if (frameKnown_ || !w->isVisible()) return;
  const TFrame frame = Frame();
  // A zero frame counts as not yet told; a later call checks again.
  if (frame.Null()) return;
  frameKnown_ = true;
  // Only set limits grow, and 0 stays as none: MinWidth 300 with an 8+8 frame becomes 316.
  auto grow = [](int Value, int By) { return Value > 0 ? Value + By : Value; };
  constraints_.minWidth_ = grow(constraints_.minWidth_, frame.Width());
  constraints_.minHeight_ = grow(constraints_.minHeight_, frame.Height());
  constraints_.maxWidth_ = grow(constraints_.maxWidth_, frame.Width());
  constraints_.maxHeight_ = grow(constraints_.maxHeight_, frame.Height());
  if (borderStyle_ == bsSizeable) {  // a fixed form keeps its designed client area
    ApplyConstraints();
    // Only a normal window takes the wanted outer size; a maximised or minimised one is left as
    // the desktop has it.
    if (sizeSet_ && WindowState() == wsNormal)
      w->resize(std::max(outerWantedWidth_ - frame.Width(), 0),
                std::max(outerWantedHeight_ - frame.Height(), 0));
  }
  // Centred by its outer size now that it is known.
  if (centreOnFrame_ && WindowState() == wsNormal) MoveToCentre();
  // Cleared either way, because frameKnown_ makes this whole step run only once.
  centreOnFrame_ = false;
}

void TForm::Show() {
  const bool wasVisible = WidgetOf(this)->isVisible();
  if (!wasVisible) ShowInState();
  BringToFront();
  // OnShow runs only when the window was hidden; Show on a visible form only raises it.
  if (!wasVisible && OnShow) Guard([&] { OnShow(this); });
}

void TForm::Hide() {
  QWidget* w = WidgetOf(this);
  if (!w->isVisible()) return;
  // The state is read while the widget is still visible, so the next show restores it.
  state_ = WindowState();
  w->hide();
  if (OnHide) Guard([&] { OnHide(this); });
}

void TForm::BringToFront() {
  WidgetOf(this)->raise();
  WidgetOf(this)->activateWindow();
}

void TForm::Close() {
  // A modal form is not closed directly: mrCancel quits ShowModal's loop, which hides it.
  if (modal_) {
    SetModalResult(mrCancel);
    return;
  }
  WidgetOf(this)->close();
}

bool TForm::CloseRequested() {
  if (modal_) {
    // The close box gives mrCancel unless a result is already set; the window is let close.
    if (modalResult_ == mrNone) SetModalResult(mrCancel);
    return true;
  }
  state_ = WindowState();
  // Tells the Application when the main form closes.
  if (Application != nullptr && Application->MainForm() == this) Application->MainFormClosed();
  return true;
}

TModalResult TForm::ShowModal() {
  // modal_ is true only during ShowModal, so a nested ShowModal of the same form throws.
  if (modal_) throw EInvalidOperation("Cannot make a visible window modal");
  modal_ = true;
  modalResult_ = mrNone;
  QWidget* w = WidgetOf(this);
  w->setWindowModality(Qt::ApplicationModal);
  Show();
  QEventLoop loop;
  // The lambda holds the local loop by reference, so it is cleared before the loop goes out of
  // scope.
  quitModalLoop_ = [&loop] { loop.quit(); };
  // Skips the wait when a result was set during Show (by OnShow, say) or the application is
  // ending.
  if (modalResult_ == mrNone && !(Application != nullptr && Application->Terminated())) loop.exec();
  quitModalLoop_ = nullptr;
  // mrCancel stands in only when nothing set a result.
  if (modalResult_ == mrNone) modalResult_ = mrCancel;
  Hide();
  w->setWindowModality(Qt::NonModal);
  modal_ = false;
  return modalResult_;
}

void TForm::SetModalResult(TModalResult Result) {
  modalResult_ = Result;
  // mrNone does not end the wait; any other result quits the loop if ShowModal is waiting.
  if (Result != mrNone && quitModalLoop_) quitModalLoop_();
}

void TForm::DefaultSysCommand(TWMSysCommand& Message) {
  // The low four bits of a WM_SYSCOMMAND command are masked off before comparing.
  switch (Message.CmdType & 0xFFF0) {
    case SC_MINIMIZE:
      // Acts only when the window is not already minimised, so a repeated minimise changes
      // nothing.
      if (WindowState() != wsMinimized) SetWindowState(wsMinimized);
      break;
    case SC_MAXIMIZE: SetWindowState(wsMaximized); break;
    case SC_RESTORE: SetWindowState(wsNormal); break;
    case SC_CLOSE: Close(); break;
    default: break;
  }
}

void TForm::DoCreate() {
  // The created_ and destroyed_ flags make OnCreate and OnDestroy run at most once each, whoever
  // calls first.
  if (created_) return;
  created_ = true;
  if (OnCreate) OnCreate(this);
}

void TForm::DoDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (OnDestroy) Guard([&] { OnDestroy(this); });
}

void TForm::DispatchSysCommand(unsigned Command) {
  TWMSysCommand message;
  message.CmdType = Command;
  if (OnSysCommand)
    Guard([&] { OnSysCommand(message); });
  else
    DefaultSysCommand(message);
}

void TForm::DispatchHotKey(std::intptr_t Id) {
  TWMHotKey message;
  message.HotKey = Id;
  if (OnHotKey) Guard([&] { OnHotKey(message); });
}

void TForm::DispatchPaint(TNativePainter* Painter) {
  // Guard catches every exception, so the painter is always detached from the canvas after
  // OnPaint.
  canvas_.SetPainter(Painter);
  if (OnPaint) Guard([&] { OnPaint(this); });
  canvas_.SetPainter(nullptr);
}

void TForm::DispatchResize() {
  if (OnResize) Guard([&] { OnResize(this); });
}

bool TForm::ClickDefaultButton() {
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* button = dynamic_cast<TButton*>(Components(i));
    // The first Default button among the components that is enabled and visible is clicked; false
    // when none qualifies.
    if (button != nullptr && button->Default() && button->Enabled() && button->Visible()) {
      button->Click();
      return true;
    }
  }
  return false;
}

bool TForm::ClickCancelButton() {
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* button = dynamic_cast<TButton*>(Components(i));
    if (button != nullptr && button->Cancel() && button->Enabled() && button->Visible()) {
      button->Click();
      return true;
    }
  }
  return false;
}

void TForm::ControlFocused(TWinControl* Control) {
  // Focus moving to the form itself, or to the control that already has it, changes nothing.
  if (Control == activeControl_ || Control == this) return;
  TWinControl* old = activeControl_;
  activeControl_ = Control;
  if (old != nullptr && old->OnExit) Guard([&] { old->OnExit(old); });
  // OnEnter runs only if OnExit did not move the focus elsewhere, so activeControl_ is checked
  // again.
  if (activeControl_ == Control && Control->OnEnter) Guard([&] { Control->OnEnter(Control); });
}

void TForm::ControlDestroyed(TWinControl* Control) {
  if (activeControl_ == Control) activeControl_ = nullptr;
}

void TForm::WindowStateChangedByDesktop(TWindowState Old, TWindowState New) {
  // The program's own state changes are not reported.
  if (programStateChange_) return;
  // Only a new minimise of the main form goes to OnSysCommand, and only while a notification area
  // exists; otherwise the desktop's minimise stands.
  if (New == wsMinimized && Old != wsMinimized && Application != nullptr &&
      Application->MainForm() == this && SystemTrayAvailable()) {
    if (minimisedShowPending_ && state_ != wsMinimized) {
      // Not the user's minimise: a window manager that takes a window shown minimised only
      // now, after the program has asked for another state. The program's later word holds.
      minimisedShowPending_ = false;
      programStateChange_ = true;
      WidgetOf(this)->setWindowState(QtState(state_));
      programStateChange_ = false;
      return;
    }
    // With no OnSysCommand handler this runs DefaultSysCommand, which does nothing when the window
    // already reads as minimised.
    DispatchSysCommand(SC_MINIMIZE);
    // Hidden by the handler: the window comes back in the state it had. Its native state is
    // left alone while it is hidden: restoring a minimised window maps it again.
    if (!WidgetOf(this)->isVisible()) state_ = Old;
  }
}

// An exception goes to the Application's error box; with no Application it is dropped.
void TForm::Guard(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (const std::exception& e) {
    if (Application != nullptr) Application->ShowException(e);
  } catch (...) {
    if (Application != nullptr) Application->ShowException(std::current_exception());
  }
}
