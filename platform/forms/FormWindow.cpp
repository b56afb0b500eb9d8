/*
 * Hosts a TForm in Qt: a top-level widget with an optional menu bar along the top and a client
 * area below it, which paints through the form. Window events are handed to the form. A close asks
 * CloseRequested for a verdict. A resize lays out the bar and the client area before the form
 * hears of it. Moves and resizes tell the form its frame may now be known. State changes, Enter
 * and Esc that no control took, and hot-key events reach the matching form calls.
 */
#include "forms/FormWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QWindow>

#include "forms/Form.h"
#include "forms/Native.h"
#include "forms/NativeObjects.h"
#include "system/HotKeyEvent.h"

FormClientArea::FormClientArea(TForm* Form, QWidget* Parent) : QWidget(Parent), form_(Form) {
  // With auto-fill on, the area is cleared to its palette background before each paint, so the
  // form's paint handler draws on a clean surface.
  setAutoFillBackground(true);
}

void FormClientArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  TNativePainter native{painter};
  form_->DispatchPaint(&native);
}

FormWindow::FormWindow(TForm* Form) : QWidget(nullptr, Qt::Window), form_(Form) {
  client_ = new FormClientArea(Form, this);
  // With delete-on-close off, an accepted close only hides the window, so the same window can be
  // shown again.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

void FormWindow::SetMenuBar(QMenuBar* Bar) {
  menuBar_ = Bar;
  // Reparenting makes the bar a child drawn inside this window, and the layout that follows gives
  // it the top row.
  if (Bar != nullptr) Bar->setParent(this);
  LayoutClient();
}

int FormWindow::MenuBarHeight() const {
  // A missing or hidden bar takes no room, so the client area then starts at y 0.
  if (menuBar_ == nullptr || menuBar_->isHidden()) return 0;
  return menuBar_->sizeHint().height();
}

void FormWindow::LayoutClient() {
  const int bar = MenuBarHeight();
  if (menuBar_ != nullptr) menuBar_->setGeometry(0, 0, width(), bar);
  // The client area fills the window below the bar. With a 25-pixel bar in a 20-pixel-tall window,
  // the height is clamped to 0 rather than -5.
  client_->setGeometry(0, bar, width(), std::max(height() - bar, 0));
  if (form_ != nullptr) form_->ClientResized();
}

void FormWindow::closeEvent(QCloseEvent* Event) {
  // Without a form, the close always goes ahead. Otherwise the form decides: accepting hides the
  // window, and ignoring keeps it open.
  if (form_ == nullptr || form_->CloseRequested())
    Event->accept();
  else
    Event->ignore();
}

void FormWindow::resizeEvent(QResizeEvent*) {
  // The layout comes first, so the form's resize handler sees the client area at its new size.
  LayoutClient();
  if (form_ != nullptr) form_->FrameMayBeKnown();
  if (form_ != nullptr) form_->DispatchResize();
}

void FormWindow::moveEvent(QMoveEvent*) {
  if (form_ != nullptr) form_->FrameMayBeKnown();
}

void FormWindow::WatchExposure() {
  // Creating the native window here gives windowHandle a QWindow, so the filter is in place before
  // the first Expose event arrives.
  winId();  // the native window now, so its first exposure is seen
  if (QWindow* window = windowHandle()) window->installEventFilter(new ExposureWatch(this));
}

bool ExposureWatch::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::Expose && window_->Form() != nullptr) {
    auto* window = static_cast<QWindow*>(Watched);
    // Expose events also arrive when a window stops being visible, and only an exposed window
    // counts. Returning false lets the window handle the event as usual.
    if (window->isExposed()) window_->Form()->Exposed();
  }
  return false;
}

void FormWindow::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  if (Event->type() != QEvent::WindowStateChange || form_ == nullptr) return;
  const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(Event)->oldState();
  auto toState = [](Qt::WindowStates s) {
    // Minimized is checked first because a window can carry both flags, so a maximized window that
    // is minimized maps to wsMinimized.
    if (s & Qt::WindowMinimized) return wsMinimized;
    if (s & Qt::WindowMaximized) return wsMaximized;
    return wsNormal;
  };
  form_->WindowStateChangedByDesktop(toState(old), toState(windowState()));
}

void FormWindow::keyPressEvent(QKeyEvent* Event) {
  // Keys that no control took: Enter and Esc still reach the default and cancel buttons.
  if (form_ != nullptr && Event->modifiers() == Qt::NoModifier) {
    // A true return means a button took the key, so it goes no further. Keys with any modifier, or
    // keys no button took, fall through to QWidget's handling.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
        form_->ClickDefaultButton())
      return;
    if (Event->key() == Qt::Key_Escape && form_->ClickCancelButton()) return;
  }
  QWidget::keyPressEvent(Event);
}

bool FormWindow::event(QEvent* Event) {
  if (Event->type() == HotKeyEvent::Type()) {
    // Hot-key events are passed to the form by id and always count as handled, even when there is
    // no form.
    if (form_ != nullptr) form_->DispatchHotKey(static_cast<HotKeyEvent*>(Event)->Id());
    return true;
  }
  return QWidget::event(Event);
}
