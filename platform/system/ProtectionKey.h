#pragma once
// The key that protects stored passwords: a keyed hash of the machine's id under a
// per-user random key file, so a protected text opens only for the same user on the same
// machine. The key file (32 random bytes, mode 0600) lies in a folder of mode 0700 named
// for the programs under the user's data folder and is shared by both programs.
#include <array>
#include <optional>
#include <vector>

#include "system/Text.h"

using ProtectionKeyBytes = std::array<unsigned char, 32>;

// A key folder is used only when it is this user's own and nobody else can write it, and a
// key file only when it is a regular file of this user's that nobody else can read: the
// user's own key and folder with looser bits get them taken away; any other key folder is
// left as it is. Folders are made only inside folders of this user's (or shared ones such
// as /tmp), so a run under sudo with another user's HOME makes and changes nothing there.

// The key to protect with: that of the first key folder that can be used, its key file
// (and folders) made on first use and published whole, so that programs starting at once
// agree on one key. A key file that holds no usable key (not 32 bytes, no regular file, a
// link, another user's, unreadable for this user) is renamed aside to
// "settings.key.damaged-<UTC time>" (the file itself is not changed) and a new key is made,
// so protection works again. nullopt when no key folder can be used.
std::optional<ProtectionKeyBytes> LoadOrMakeProtectionKey();

// Every key that may open a protected text: those of the key folders' usable key files, in
// the folders' order. Makes nothing and moves nothing aside (the bits of the user's own key
// and folder are tightened, as above).
std::vector<ProtectionKeyBytes> LoadProtectionKeys();

// The folders that may hold the key file, in the order they are tried: "$XDG_DATA_HOME/tollo"
// when that variable holds an absolute path, then "~/.local/share/tollo" (or the test folder
// alone, see below).
std::vector<String> ProtectionKeyFolders();
// The first of them.
String ProtectionKeyFolder();

// The machine's id ("/etc/machine-id", else "/var/lib/dbus/machine-id"); empty when the
// machine has none, which leaves the protection per user only.
String MachineId();

// Test seams; nullopt restores the real source. Each returns the previous setting.
std::optional<String> SetProtectionKeyFolderForTests(std::optional<String> folder);
std::optional<String> SetMachineIdForTests(std::optional<String> machineId);
