#pragma once
// A list of strings the user can pick from. A sorted list box keeps its items in the order
// the user's locale gives, ignoring case; an item equal to others goes after them.
#include <memory>

#include "forms/Control.h"
#include "forms/Strings.h"

class TListBox;

class TListBoxStrings : public TStrings {
 public:
  explicit TListBoxStrings(TListBox* Owner) : owner_(Owner) {}
  int Count() const override;
  String Strings(int Index) const override;
  int Add(const String& S) override;
  void Insert(int Index, const String& S) override;
  void Delete(int Index) override;
  void Clear() override;

 protected:
  void SetUpdateState(bool Updating) override;

 private:
  TListBox* owner_;
};

class TListBox : public TWinControl {
 public:
  explicit TListBox(TComponent* Owner);
  ~TListBox() override;
  TStrings* Items() { return &items_; }
  const TStrings* Items() const { return &items_; }
  int Count() const { return items_.Count(); }
  void Clear() { items_.Clear(); }
  bool Sorted() const { return sorted_; }
  // Turning it on sorts the items there are.
  void SetSorted(bool Sorted);
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int Pixels);
  // Platform use: the design text and settings of its row in a form description.
  void ApplyDesign(const TDesignSettings& Settings, const String& Text) override;
  std::intptr_t Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam) override;

 private:
  friend class TListBoxStrings;
  TListBoxStrings items_{this};
  bool sorted_ = false;
  int itemHeight_ = 13;
};

// The sorted list box's order: true when A goes before B (the user's locale, ignoring case).
bool ListBoxLess(const String& A, const String& B);
