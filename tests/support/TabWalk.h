#pragma once
// The order in which Tab moves the focus through a window, read by pressing Tab as a user does:
// for the tab-order tables of the windows' tests.
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "forms/Forms.h"
#include "forms/NativeObjects.h"
#include "system/Text.h"

// The name of the control of Form that holds the focus now ("(none)", "(other)" otherwise).
inline std::string FocusedControlName(TForm& Form) {
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr) return "(none)";
  // The innermost control: the focus may lie on a part of one (a view's viewport).
  for (QWidget* w = focus; w != nullptr; w = w->parentWidget()) {
    for (int i = 0; i < Form.ComponentCount(); ++i) {
      auto* control = dynamic_cast<TWinControl*>(Form.Components(i));
      if (control != nullptr && WidgetOf(control) == w) return ToUtf8(control->Name());
    }
  }
  return "(other)";
}

// Shows Form in front, enables every control (so that each one a user can reach takes part),
// gives First the focus and presses Tab Presses times; the names of the controls that held the
// focus, First's included.
inline std::vector<std::string> TabWalk(TForm& Form, TWinControl* First, int Presses) {
  for (int i = 0; i < Form.ComponentCount(); ++i)
    if (auto* control = dynamic_cast<TControl*>(Form.Components(i))) control->SetEnabled(true);
  Form.Show();
  QWidget* window = WidgetOf(&Form)->window();
  window->activateWindow();
  QApplication::setActiveWindow(window);
  if (!QTest::qWaitForWindowActive(window, 5000))
    ADD_FAILURE() << "the window did not become active";
  First->SetFocus();
  if (!QTest::qWaitFor([&] { return First->Focused(); }, 2000))
    ADD_FAILURE() << "the first control took no focus";
  std::vector<std::string> names = {FocusedControlName(Form)};
  for (int i = 0; i < Presses; ++i) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) break;
    QTest::keyClick(focus, Qt::Key_Tab);
    names.push_back(FocusedControlName(Form));
  }
  return names;
}
