/*
 * Writes and reads comma text and gives TStrings its shared behaviour, built on the Count,
 * Strings, Insert, Delete and Clear that each list supplies. SetText, SetCommaText and Assign
 * clear and refill the list inside one update bracket, so SetUpdateState sees a single change of
 * state. TStringList keeps its items in a vector.
 */
#include "forms/Strings.h"

namespace {

bool NeedsQuotes(const String& S) {
  for (char16_t c : S)
    if (c <= u' ' || c == u',' || c == u'"') return true;
  return false;
}

}  // namespace

String StringsToCommaText(const std::vector<String>& Items) {
  // A lone empty item is written as "" so that it reads back as one item.
  if (Items.size() == 1 && Items[0].empty()) return u"\"\"";
  String text;
  for (size_t i = 0; i < Items.size(); ++i) {
    if (i > 0) text += u',';
    const String& item = Items[i];
    if (!NeedsQuotes(item)) {
      text += item;
      continue;
    }
    text += u'"';
    for (char16_t c : item) {
      // A double quote inside the item is doubled: a"b is written as "a""b".
      if (c == u'"') text += u'"';
      text += c;
    }
    text += u'"';
  }
  return text;
}

std::vector<String> CommaTextToStrings(const String& CommaText) {
  std::vector<String> items;
  size_t i = 0;
  const size_t n = CommaText.size();
  while (i < n) {
    String item;
    // Empty text reads back as no items at all.
    if (CommaText[i] == u'"') {
      ++i;
      while (i < n) {
        if (CommaText[i] == u'"') {
          // A doubled quote stands for one quote character; a single quote ends the item.
          if (i + 1 < n && CommaText[i + 1] == u'"') {
            item += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += CommaText[i++];
      }
    } else {
      while (i < n && CommaText[i] != u',') item += CommaText[i++];
    }
    items.push_back(item);
    if (i < n && CommaText[i] == u',') {
      ++i;
      if (i == n) items.emplace_back();  // a comma at the very end ends an empty item
    }
  }
  return items;
}

int TStrings::Add(const String& S) {
  const int index = Count();
  // Appends at Count() through Insert, so a list needs only Insert for both.
  Insert(index, S);
  return index;
}

String TStrings::CommaText() const {
  std::vector<String> items;
  for (int i = 0; i < Count(); ++i) items.push_back(Strings(i));
  return StringsToCommaText(items);
}

void TStrings::SetCommaText(const String& Text) {
  BeginUpdate();
  Clear();
  for (const String& item : CommaTextToStrings(Text)) Add(item);
  EndUpdate();
}

String TStrings::Text() const {
  String text;
  for (int i = 0; i < Count(); ++i) {
    text += Strings(i);
    text += u"\r\n";
  }
  return text;
}

void TStrings::SetText(const String& Text) {
  BeginUpdate();
  Clear();
  String line;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (c == u'\r' || c == u'\n') {
      Add(line);
      line.clear();
      if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
    } else {
      line += c;
    }
  }
  // A trailing break adds no empty item, so for items without line breaks SetText(Text()) gives
  // back the same items.
  if (!line.empty()) Add(line);
  EndUpdate();
}

void TStrings::Assign(const TStrings& Source) {
  BeginUpdate();
  Clear();
  AddStrings(Source);
  EndUpdate();
}

void TStrings::AddStrings(const TStrings& Source) {
  BeginUpdate();
  for (int i = 0; i < Source.Count(); ++i) Add(Source.Strings(i));
  EndUpdate();
}

void TStrings::BeginUpdate() {
  // Only the outermost BeginUpdate and its matching EndUpdate reach SetUpdateState; an unmatched
  // EndUpdate is ignored.
  if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

String TStringList::Strings(int Index) const {
  if (Index < 0 || Index >= Count()) return String();
  return items_[static_cast<size_t>(Index)];
}

void TStringList::Insert(int Index, const String& S) {
  // Out-of-range indexes are clamped to the start or the end.
  if (Index < 0) Index = 0;
  if (Index > Count()) Index = Count();
  items_.insert(items_.begin() + Index, S);
}

void TStringList::Delete(int Index) {
  if (Index >= 0 && Index < Count()) items_.erase(items_.begin() + Index);
}
