// The program's handle table, until the simulated machine's prefix takes its place at merge.
// Twenty entries, started as every program's table starts.
#include "platform/dos_machine.h"
#include "platform/internal.h"

namespace platform::internal {

HandleTableView CurrentHandleTable() {
  static std::uint8_t entries[kDefaultHandleCount];
  static const bool started =
      (StartHandleTable({entries, kDefaultHandleCount}), true);
  (void)started;
  return {entries, kDefaultHandleCount};
}

}  // namespace platform::internal
