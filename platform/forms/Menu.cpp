/*
 * Mirrors a tree of TMenuItem in Qt. Each item owns a QAction, and an item with children also gets
 * a QMenu. Rebuild refills that QMenu from the children and then repeats up through every parent.
 * Update copies caption, enabled and visible state to both objects. A triggered action calls
 * Click, which raises OnClick only while the item is enabled. Short-cuts are turned from
 * TShortCut, with the key in the low byte and flag bits for modifiers, into a QKeySequence.
 */
#include "forms/Menu.h"

#include <QAction>
#include <QMenu>

#include "forms/Form.h"
#include "forms/FormDescription.h"
#include "forms/Native.h"
#include "forms/NativeObjects.h"

namespace {

// Letters, digits and F1–F12 map by offset, since they are contiguous on both sides. Other keys
// not listed give 0, meaning no key.
int QtKeyOf(WORD Key) {
  if (Key >= 'A' && Key <= 'Z') return Qt::Key_A + (Key - 'A');
  if (Key >= '0' && Key <= '9') return Qt::Key_0 + (Key - '0');
  if (Key >= VK_F1 && Key <= VK_F12) return Qt::Key_F1 + (Key - VK_F1);
  switch (Key) {
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_SPACE: return Qt::Key_Space;
    default: return 0;
  }
}

// An unmapped key gives an empty sequence, which clears the action's short-cut; Ctrl+S gives
// Qt::CTRL | Qt::Key_S.
QKeySequence SequenceOf(TShortCut ShortCut) {
  const int key = QtKeyOf(static_cast<WORD>(ShortCut & 0xFF));
  if (key == 0) return QKeySequence();
  int modifiers = 0;
  if (ShortCut & scShift) modifiers |= Qt::SHIFT;
  if (ShortCut & scCtrl) modifiers |= Qt::CTRL;
  if (ShortCut & scAlt) modifiers |= Qt::ALT;
  return QKeySequence(key | modifiers);
}

}  // namespace

TMenuItem::TMenuItem(TComponent* Owner)
    : TComponent(Owner), native_(std::make_unique<TNativeMenuItem>()) {
  // Created without a parent; the destructor deletes it.
  native_->Action = new QAction;
  QObject::connect(native_->Action, &QAction::triggered, [this] { Click(); });
}

// Leaves the parent's list and rebuilds the parent before its own QAction and QMenu are deleted.
// Children are detached, not deleted.
TMenuItem::~TMenuItem() {
  if (parent_ != nullptr) {
    auto& list = parent_->items_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    parent_->Rebuild();
  }
  for (TMenuItem* child : items_) child->parent_ = nullptr;
  delete native_->SubMenu;
  delete native_->Action;
}

void TMenuItem::SetCaption(const String& Caption) {
  caption_ = Caption;
  Update();
}

void TMenuItem::SetShortCut(TShortCut ShortCut) {
  shortCut_ = ShortCut;
  native_->Action->setShortcut(SequenceOf(ShortCut));
  native_->Action->setShortcutContext(Qt::WindowShortcut);
}

void TMenuItem::SetEnabled(bool Enabled) {
  enabled_ = Enabled;
  Update();
}

void TMenuItem::SetVisible(bool Visible) {
  visible_ = Visible;
  Update();
}

// An item that already has a parent leaves that parent's list first, so it never sits under two
// parents.
void TMenuItem::Add(TMenuItem* Item) {
  if (Item->parent_ != nullptr) {
    auto& list = Item->parent_->items_;
    list.erase(std::remove(list.begin(), list.end(), Item), list.end());
    Item->parent_->Rebuild();
  }
  Item->parent_ = this;
  items_.push_back(Item);
  Rebuild();
}

void TMenuItem::Click() {
  if (!enabled_) return;
  if (OnClick) TForm::Guard([this] { OnClick(this); });
}

void TMenuItem::Update() {
  QAction* action = native_->Action;
  // A separator has no text: some styles draw a separator's text beside its line.
  action->setText(IsLine() ? QString() : ToQString(caption_));
  action->setSeparator(IsLine());
  action->setEnabled(enabled_);
  action->setVisible(visible_);
  if (QMenu* menu = native_->SubMenu) {
    menu->setTitle(ToQString(caption_));
    menu->setEnabled(enabled_);
    menu->menuAction()->setVisible(visible_);
  }
}

void TMenuItem::Rebuild() {
  // The QMenu is made on the first rebuild, which happens when the first child is added.
  if (native_->SubMenu == nullptr) native_->SubMenu = new QMenu;
  QMenu* menu = native_->SubMenu;
  // QMenu::clear deletes only actions the menu owns; these actions have no parent, so they
  // survive.
  menu->clear();
  for (TMenuItem* child : items_) {
    if (!child->items_.empty())
      menu->addMenu(child->native_->SubMenu);
    else
      menu->addAction(child->native_->Action);
  }
  Update();
  // The parent must re-add this item, since an item with children appears as a submenu instead of
  // an action.
  if (parent_ != nullptr) parent_->Rebuild();
}

// A parent of any other kind leaves the item unplaced.
void TMenuItem::Place(TForm&, TComponent* Parent, const TComponentRow&) {
  if (auto* menu = dynamic_cast<TMainMenu*>(Parent))
    menu->Items()->Add(this);
  else if (auto* owner = dynamic_cast<TMenuItem*>(Parent))
    owner->Add(this);
}

void TMenuItem::ApplyDesign(const TDesignSettings& S, const String& Text) {
  SetCaption(Text);
  // A short-cut of 0 means none and leaves the action unchanged.
  if (S.ShortCut != 0) SetShortCut(S.ShortCut);
  if (S.Enabled) SetEnabled(*S.Enabled);
  if (S.Visible) SetVisible(*S.Visible);
}

// The root item has no owner and lives as long as the main menu; its children are the bar's menus.
TMainMenu::TMainMenu(TComponent* Owner)
    : TComponent(Owner), items_(std::make_unique<TMenuItem>(nullptr)) {}

TMainMenu::~TMainMenu() = default;
