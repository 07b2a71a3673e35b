// The system file table: the entries a program's handle table indexes,
// each an open host descriptor with its references, access and sharing
// mode (handles.cc keeps the rules).
#pragma once

#include <array>
#include <cstdint>

#include "platform/dos_machine.h"
#include "platform/file_entry.h"

namespace platform::internal {

struct SystemFiles {
  // The standard devices hold the first entries for good: the host's
  // standard descriptors stay open whatever handles the program closes, and
  // a table started afresh can always point at them again.
  static constexpr int kStandardDevices = 5;
  static constexpr int kHostStandardDescriptors = 3;
  // Table entries are bytes, and kClosedHandle is one of them.
  static constexpr int kCount = kClosedHandle;

  struct Entry {
    OpenFileEntry open{-1, Access::kReadWrite, false, {}};
    int references = 0;
    Sharing sharing = Sharing::kCompatibility;
    FileIdentity identity;
    bool in_use = false;
  };

  static constexpr std::array<Entry, kCount> Starting() {
    std::array<Entry, kCount> made{};
    for (int i = 0; i < kStandardDevices; ++i) {
      made[i].in_use = true;
      made[i].open.descriptor = i < kHostStandardDescriptors ? i : -1;
    }
    return made;
  }

  std::array<Entry, kCount> entries = Starting();
  // One past the highest entry in use: a program has a few files open, and
  // the sharing check need not walk the rest.
  int end = kStandardDevices;
};

}  // namespace platform::internal
