#pragma once
// The key that protects stored passwords: a keyed hash of the machine's id under a
// per-user random key file, so a protected text opens only for the same user on the same
// machine. The key file (32 random bytes, mode 0600) lies in a folder of mode 0700 named
// for the programs under the user's data folder and is shared by both programs.
#include <array>
#include <optional>

#include "system/Text.h"

using ProtectionKeyBytes = std::array<unsigned char, 32>;

// The derived key. With CreateIfMissing the key file (and its folders) are made on first
// use, published whole so that programs starting at once agree on one key. nullopt when
// the key file cannot be read or made, or holds anything but 32 bytes.
std::optional<ProtectionKeyBytes> LoadProtectionKey(bool createIfMissing);

// The folder that holds the key file: "$XDG_DATA_HOME/tollo" when that variable holds an
// absolute path, else "~/.local/share/tollo" (or the test folder, see below).
String ProtectionKeyFolder();

// The machine's id ("/etc/machine-id", else "/var/lib/dbus/machine-id"); empty when the
// machine has none, which leaves the protection per user only.
String MachineId();

// Test seams; nullopt restores the real source. Each returns the previous setting.
std::optional<String> SetProtectionKeyFolderForTests(std::optional<String> folder);
std::optional<String> SetMachineIdForTests(std::optional<String> machineId);
