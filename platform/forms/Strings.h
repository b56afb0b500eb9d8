#pragma once
// Lists of strings: the abstract TStrings (a list box's items, an edit's lines) and the plain
// TStringList. Comma text: items joined by ","; an item holding a character up to U+0020, a
// comma or a double quote is written between double quotes with each double quote doubled.
// Read back, an item that begins with a double quote runs to the next double quote that is
// not doubled, any other item to the next comma or the end.
#include <vector>

#include "system/Text.h"

String StringsToCommaText(const std::vector<String>& Items);
std::vector<String> CommaTextToStrings(const String& CommaText);

class TStrings {
 public:
  virtual ~TStrings() = default;
  virtual int Count() const = 0;
  virtual String Strings(int Index) const = 0;
  String operator[](int Index) const { return Strings(Index); }
  // Appends S (a sorted list puts it in its place); returns its index.
  virtual int Add(const String& S);
  virtual void Insert(int Index, const String& S) = 0;
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;
  String CommaText() const;
  // Replaces every item with the items of Text (inside one update bracket).
  void SetCommaText(const String& Text);
  // Every item followed by CR LF.
  String Text() const;
  // Replaces every item with the lines of Text (CR LF, CR or LF end a line).
  void SetText(const String& Text);
  void Assign(const TStrings& Source);
  void AddStrings(const TStrings& Source);
  // Update bracket: a list box repaints once, at the outermost EndUpdate.
  void BeginUpdate();
  void EndUpdate();

 protected:
  virtual void SetUpdateState(bool Updating);

 private:
  int updateCount_ = 0;
};

// A plain list, usable from any thread (one thread at a time).
class TStringList : public TStrings {
 public:
  int Count() const override { return static_cast<int>(items_.size()); }
  String Strings(int Index) const override;
  void Insert(int Index, const String& S) override;
  void Delete(int Index) override;
  void Clear() override { items_.clear(); }
  const std::vector<String>& Items() const { return items_; }

 private:
  std::vector<String> items_;
};
