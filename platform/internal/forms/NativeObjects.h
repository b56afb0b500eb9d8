#pragma once
// Platform-internal: the Qt objects behind the form layer's public classes. The public headers
// name them only through the incomplete structs below, so nothing above the platform sees a Qt
// type; the platform, its tests and tools reach the objects here. UI thread only.
#include <QAction>
#include <QMenu>

#include "forms/Menu.h"

// A menu item's action, and the menu of the items under it (nullptr until it has one). Both
// are the item's own.
struct TNativeMenuItem {
  QAction* Action = nullptr;
  QMenu* SubMenu = nullptr;
};

inline QAction* ActionOf(const TMenuItem* Item) { return Item->Native().Action; }
inline QMenu* SubMenuOf(const TMenuItem* Item) { return Item->Native().SubMenu; }
