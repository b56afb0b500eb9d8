/*
 * Wraps a QListWidget with single selection. TListBoxStrings reads and edits the widget's items
 * directly. While sorted_ is set, it places each new string by binary search with ListBoxLess.
 * Every item gets the list's item height as its size hint. Clicking an item runs OnClick under
 * TForm::Guard.
 */
#include "forms/ListBox.h"

#include <QCollator>
#include <QListWidget>

#include "forms/Form.h"
#include "forms/FormDescription.h"
#include "forms/Native.h"
#include "forms/NativeObjects.h"

namespace {
QListWidget* ListOf(const TListBox* L) { return static_cast<QListWidget*>(WidgetOf(L)); }
}  // namespace

bool ListBoxLess(const String& A, const String& B) {
  // One collator per thread, made again when the user's locale has changed.
  thread_local QLocale locale;
  thread_local QCollator collator = [] {
    QCollator c{QLocale()};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  // QLocale() is the current default locale. Comparing it with the cached copy catches a change,
  // so the collator follows the change and keeps ignoring case.
  if (locale != QLocale()) {
    locale = QLocale();
    collator.setLocale(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
  }
  return collator.compare(ToQString(A), ToQString(B)) < 0;
}

int TListBoxStrings::Count() const { return ListOf(owner_)->count(); }

String TListBoxStrings::Strings(int Index) const {
  QListWidgetItem* item = ListOf(owner_)->item(Index);
  // For an out-of-range index the widget returns no item, giving an empty string.
  return item != nullptr ? FromQString(item->text()) : String();
}

int TListBoxStrings::Add(const String& S) {
  if (!owner_->sorted_) return TStrings::Add(S);
  // After every item that does not sort after S (the items are in order: halve the range).
  int low = 0, high = Count();
  while (low < high) {
    const int middle = (low + high) / 2;
    // For example, with items a, b, b, c and S = b: middle 2 (b) is not after S, so low becomes 3.
    // Middle 3 (c) is after S, so high becomes 3. The insert at 3 puts S after both b items.
    if (ListBoxLess(S, Strings(middle)))
      high = middle;
    else
      low = middle + 1;
  }
  Insert(low, S);
  return low;
}

void TListBoxStrings::Insert(int Index, const String& S) {
  auto* item = new QListWidgetItem(ToQString(S));
  item->setSizeHint(QSize(0, owner_->itemHeight_));
  // The index is clamped to 0..Count, so an out-of-range insert goes to the nearer end.
  ListOf(owner_)->insertItem(std::clamp(Index, 0, Count()), item);
}

// takeItem detaches the item and hands it over to be freed. For a bad index it gives null, and
// nothing is removed.
void TListBoxStrings::Delete(int Index) { delete ListOf(owner_)->takeItem(Index); }
void TListBoxStrings::Clear() { ListOf(owner_)->clear(); }

void TListBoxStrings::SetUpdateState(bool Updating) {
  // Between BeginUpdate and EndUpdate, repaints are off, so a bulk refill draws once.
  ListOf(owner_)->setUpdatesEnabled(!Updating);
}

TListBox::TListBox(TComponent* Owner) : TWinControl(Owner, TNativeControl(new QListWidget)) {
  ListOf(this)->setUniformItemSizes(true);
  ListOf(this)->setSelectionMode(QAbstractItemView::SingleSelection);
  QObject::connect(ListOf(this), &QListWidget::itemClicked, [this](QListWidgetItem*) {
    if (OnClick) TForm::Guard([this] { OnClick(this); });
  });
}

TListBox::~TListBox() = default;

void TListBox::SetSorted(bool Sorted) {
  // Setting the same value does nothing. Turning sorting off keeps the items in their present
  // order.
  if (sorted_ == Sorted) return;
  sorted_ = Sorted;
  if (!Sorted) return;
  // The strings are copied out before Clear destroys the items. Re-adding each one through the
  // sorted Add puts it in place.
  std::vector<String> items;
  for (int i = 0; i < items_.Count(); ++i) items.push_back(items_.Strings(i));
  items_.BeginUpdate();
  items_.Clear();
  for (const String& s : items) items_.Add(s);
  items_.EndUpdate();
}

void TListBox::SetItemHeight(int Pixels) {
  itemHeight_ = Pixels;
  // Items already in the list take the new height too, not only those inserted later.
  for (int i = 0; i < ListOf(this)->count(); ++i)
    ListOf(this)->item(i)->setSizeHint(QSize(0, Pixels));
}

std::intptr_t TListBox::Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam) {
  return TWinControl::Perform(Msg, WParam, LParam);
}

void TListBox::ApplyDesign(const TDesignSettings& S, const String& Text) {
  TWinControl::ApplyDesign(S, Text);
  // The item height is applied before sorting, so items re-added by a re-sort get the designed
  // height through Insert.
  if (S.ItemHeight) SetItemHeight(*S.ItemHeight);
  if (S.Sorted) SetSorted(*S.Sorted);
}
