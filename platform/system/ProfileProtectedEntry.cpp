/*
 * Remembers password entries whose stored text could not be opened, together with the fallback
 * text their reader was handed. A later write of exactly that fallback is skipped and reported as
 * written, so the unopened entry stays in the file. The list is shared across threads under
 * unopenedLock. A read that cannot open an entry adds or updates it; a read that finds no entry or
 * opens one, and any successful write, removes it.
 */
#include "system/ProfileProtectedEntry.h"

#include <mutex>
#include <vector>

#include "system/ProfileFile.h"
#include "system/ProfileText.h"
#include "system/ProtectedText.h"

namespace {

// An entry that could not be opened, and the text its reader was given instead.
struct UnopenedEntry {
  // The file name must match exactly; section and key match through SameProfileName, ignoring
  // case.
  String fileName, section, key;
  String givenInstead;
};

std::mutex unopenedLock;  // guards unopened
std::vector<UnopenedEntry> unopened;

// The remembered entry of that name, or unopened.end(); call with unopenedLock held.
std::vector<UnopenedEntry>::iterator FindUnopened(const String& fileName, const String& section,
                                                  const String& key) {
  for (auto it = unopened.begin(); it != unopened.end(); ++it)
    if (it->fileName == fileName && SameProfileName(it->section, section) &&
        SameProfileName(it->key, key))
      return it;
  return unopened.end();
}

void Forget(const String& fileName, const String& section, const String& key) {
  std::lock_guard<std::mutex> hold(unopenedLock);
  if (auto it = FindUnopened(fileName, section, key); it != unopened.end()) unopened.erase(it);
}

}  // namespace

std::optional<String> ReadProtectedProfileString(const String& fileName, const String& section,
                                                 const String& key, const String& fallback) {
  std::optional<String> stored = ReadProfileString(fileName, section, key);
  std::optional<String> plain;
  // With a stored value, plain is empty only when UnprotectText yields nullopt.
  if (stored) plain = IsProtectedText(*stored) ? UnprotectText(*stored) : stored;
  if (stored && !plain) {
    std::lock_guard<std::mutex> hold(unopenedLock);
    auto it = FindUnopened(fileName, section, key);
    if (it == unopened.end())
      unopened.push_back({fileName, section, key, fallback});
    else
      it->givenInstead = fallback;
  } else {
    Forget(fileName, section, key);
  }
  return plain;
}

bool WriteProtectedProfileString(const String& fileName, const String& section, const String& key,
                                 const String& value) {
  {
    std::lock_guard<std::mutex> hold(unopenedLock);
    auto it = FindUnopened(fileName, section, key);
    // For example, a read that falls back to "" followed by a write of "" returns true without
    // touching the file.
    if (it != unopened.end() && it->givenInstead == value) return true;  // no new password was set
  }
  bool written;
  if (value.empty()) {
    written = WriteProfileString(fileName, section, key, value);
  } else {
    std::optional<String> protectedText = ProtectText(value);
    // When ProtectText fails, nothing is written and the remembered entry stays.
    written = protectedText && WriteProfileString(fileName, section, key, *protectedText);
  }
  // Forgetting here means a later write of the old fallback text really does write.
  if (written) Forget(fileName, section, key);
  return written;
}
