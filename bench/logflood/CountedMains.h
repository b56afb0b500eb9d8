#pragma once
// The programs as they are, with one addition for the benchmark: at the start of the stop
// (the main window's destroy handler) each writes "log lines: N" to its standard error, N
// the lines its log view holds then, and "log paints: P", the paints of the log's view so
// far. From that moment nothing more reaches the log.
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <cstdio>

#include "forms/Forms.h"
#include "forms/NativeObjects.h"

// Counts the paint events of a widget.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(QWidget* Watched) : QObject(Watched) { Watched->installEventFilter(this); }
  long paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

template <class MainForm>
void ReportLogLinesAtTheStop(MainForm* Form) {
  // The log's text is painted on its scroll area's viewport.
  QWidget* viewport = WidgetOf(Form->RE_Messages)
                          ->template findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"));
  auto* counter = new TPaintCounter(viewport ? viewport : WidgetOf(Form->RE_Messages));
  TNotifyEvent destroy = Form->OnDestroy;
  Form->OnDestroy = [Form, destroy, counter](TObject* Sender) {
    std::fprintf(stderr, "log lines: %d\nlog paints: %ld\n", Form->RE_Messages->Lines()->Count(),
                 counter->paints);
    std::fflush(stderr);
    if (destroy) destroy(Sender);
  };
}
