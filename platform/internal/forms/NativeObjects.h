#pragma once
// Platform-internal: the Qt objects behind the form layer's public classes. The public headers
// name them only through the incomplete structs below, so nothing above the platform sees a Qt
// type; the platform, its tests and tools reach the objects here. UI thread only.
#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include "forms/Canvas.h"
#include "forms/Control.h"
#include "forms/Menu.h"

// A control's widgets. Widget shows the control and is the control's own; Client is where its
// children lie: Widget itself, but a form's client area (below its menu bar) for a form.
struct TNativeControl {
  explicit TNativeControl(QWidget* Shown) : Widget(Shown), Client(Shown) {}
  QWidget* Widget;
  QWidget* Client;
};

// A menu item's action, and the menu of the items under it (nullptr until it has one). Both
// are the item's own.
struct TNativeMenuItem {
  QAction* Action = nullptr;
  QMenu* SubMenu = nullptr;
};

// The painter of the paint in progress, lent to the form's canvas while OnPaint runs.
struct TNativePainter {
  QPainter& Painter;
};

inline QWidget* WidgetOf(const TControl* Control) { return Control->Native().Widget; }
inline QWidget* ClientWidgetOf(const TWinControl* Control) { return Control->Native().Client; }
inline QAction* ActionOf(const TMenuItem* Item) { return Item->Native().Action; }
inline QMenu* SubMenuOf(const TMenuItem* Item) { return Item->Native().SubMenu; }
