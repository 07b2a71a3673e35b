// The program's handle table is the one in its prefix in the simulated
// machine, found through the prefix's table size and address, as DOS
// finds it.
#include "platform/host.h"
#include "platform/internal.h"

namespace platform::internal {

HandleTableView CurrentHandleTable(Host& host) {
  DosMachine& machine = host.machine();
  Segment prefix = machine.PrefixSegment();
  FarPointer table{machine.Word(prefix, kPrefixHandleTablePtr),
                   machine.Word(prefix, kPrefixHandleTablePtr + 2)};
  return {machine.Bytes(table), machine.Word(prefix, kPrefixHandleCount)};
}

}  // namespace platform::internal
