#include "forms/Menu.h"

#include <QAction>
#include <QMenu>

#include "forms/Form.h"
#include "forms/FormDescription.h"
#include "forms/Native.h"

namespace {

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

TMenuItem::TMenuItem(TComponent* Owner) : TComponent(Owner), action_(new QAction) {
  QObject::connect(action_, &QAction::triggered, [this] { Click(); });
}

TMenuItem::~TMenuItem() {
  if (parent_ != nullptr) {
    auto& list = parent_->items_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    parent_->Rebuild();
  }
  for (TMenuItem* child : items_) child->parent_ = nullptr;
  delete menu_;
  delete action_;
}

void TMenuItem::SetCaption(const String& Caption) {
  caption_ = Caption;
  Update();
}

void TMenuItem::SetShortCut(TShortCut ShortCut) {
  shortCut_ = ShortCut;
  action_->setShortcut(SequenceOf(ShortCut));
  action_->setShortcutContext(Qt::WindowShortcut);
}

void TMenuItem::SetEnabled(bool Enabled) {
  enabled_ = Enabled;
  Update();
}

void TMenuItem::SetVisible(bool Visible) {
  visible_ = Visible;
  Update();
}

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
  // A separator has no text: some styles draw a separator's text beside its line.
  action_->setText(IsLine() ? QString() : ToQString(caption_));
  action_->setSeparator(IsLine());
  action_->setEnabled(enabled_);
  action_->setVisible(visible_);
  if (menu_ != nullptr) {
    menu_->setTitle(ToQString(caption_));
    menu_->setEnabled(enabled_);
    menu_->menuAction()->setVisible(visible_);
  }
}

void TMenuItem::Rebuild() {
  if (menu_ == nullptr) menu_ = new QMenu;
  menu_->clear();
  for (TMenuItem* child : items_) {
    if (!child->items_.empty())
      menu_->addMenu(child->menu_);
    else
      menu_->addAction(child->action_);
  }
  Update();
  if (parent_ != nullptr) parent_->Rebuild();
}

void TMenuItem::Place(TForm&, TComponent* Parent, const TComponentRow&) {
  if (auto* menu = dynamic_cast<TMainMenu*>(Parent))
    menu->Items()->Add(this);
  else if (auto* owner = dynamic_cast<TMenuItem*>(Parent))
    owner->Add(this);
}

void TMenuItem::ApplyDesign(const TDesignSettings& S, const String& Text) {
  SetCaption(Text);
  if (S.ShortCut != 0) SetShortCut(S.ShortCut);
  if (S.Enabled) SetEnabled(*S.Enabled);
  if (S.Visible) SetVisible(*S.Visible);
}

TMainMenu::TMainMenu(TComponent* Owner)
    : TComponent(Owner), items_(std::make_unique<TMenuItem>(nullptr)) {}

TMainMenu::~TMainMenu() = default;
