#pragma once
// Platform-internal: the Qt widgets behind a form and the event filter behind every control.
#include <QObject>
#include <QWidget>

class QMenuBar;
class TForm;
class TWinControl;

// The client area: what the controls lie on and what OnPaint draws on.
class FormClientArea : public QWidget {
 public:
  FormClientArea(TForm* Form, QWidget* Parent);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  TForm* form_;
};

// The top-level window: an optional menu bar above the client area.
class FormWindow : public QWidget {
 public:
  explicit FormWindow(TForm* Form);
  TForm* Form() const { return form_; }
  FormClientArea* Client() const { return client_; }
  QMenuBar* MenuBar() const { return menuBar_; }
  void SetMenuBar(QMenuBar* Bar);
  int MenuBarHeight() const;
  void LayoutClient();
  // The form is going away: ignore what Qt still reports.
  void Detach() { form_ = nullptr; }
  // Creates the native window and tells the form each time the desktop puts it on the screen.
  void WatchExposure();

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  bool event(QEvent* Event) override;

 private:
  TForm* form_;
  FormClientArea* client_;
  QMenuBar* menuBar_ = nullptr;
};

// The exposure of a form's native window (the widget itself is not told).
class ExposureWatch : public QObject {
 public:
  explicit ExposureWatch(FormWindow* Window) : QObject(Window), window_(Window) {}
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  FormWindow* window_;
};

// Keys, focus and resizes of one control, turned into its events.
class ControlEventFilter : public QObject {
 public:
  ControlEventFilter(TWinControl* Control, QObject* Parent) : QObject(Parent), control_(Control) {}
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void Detach() { control_ = nullptr; }

 private:
  TWinControl* control_;
};
