// Provisional, replaced at merge by the DOS handle table: handles 0 to 2
// are the host's standard descriptors, and there is no name cache to drop.
#include "platform/internal.h"

namespace platform::internal {

int HostDescriptor(int dos_handle) { return dos_handle >= 0 && dos_handle <= 2 ? dos_handle : -1; }

void ForgetNameCache() {}

}  // namespace platform::internal
