#pragma once
// Opens a widget's context menu as a right click would and reads it: each entry's text and
// its shortcut, "text|shortcut" (the shortcut in the platform's own text, empty without one).
#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

inline std::vector<std::string> ContextMenuEntries(QWidget* Target) {
  // A scroll area takes its context menu on its viewport.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(Target)) Target = area->viewport();
  std::vector<std::string> entries;
  QTimer::singleShot(0, Target, [&] {
    if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000)) return;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* action : menu->actions())
      entries.push_back((action->text() + u'|' + action->shortcut().toString()).toStdString());
    menu->close();
  });
  const QPoint at = Target->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, Target->mapToGlobal(at));
  QApplication::sendEvent(Target, &event);
  return entries;
}
