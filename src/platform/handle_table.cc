// The program's handle table, until the simulated machine's prefix takes its place at merge.
// Twenty entries, started as every program's table starts.
#include "platform/dos_machine.h"
#include "platform/internal.h"

namespace platform::internal {
namespace {

constinit std::uint8_t entries[kDefaultHandleCount] = {
    0, 1, 2, 3, 4,
    kClosedHandle, kClosedHandle, kClosedHandle, kClosedHandle, kClosedHandle,
    kClosedHandle, kClosedHandle, kClosedHandle, kClosedHandle, kClosedHandle,
    kClosedHandle, kClosedHandle, kClosedHandle, kClosedHandle, kClosedHandle,
};

}  // namespace

HandleTableView CurrentHandleTable() { return {entries, kDefaultHandleCount}; }

}  // namespace platform::internal
