// The CRC-32 register update over any length, through ISA-L where the
// build has it (carry-less multiplication, the CPU's best instructions
// picked at run time) and through the table otherwise.
#include "packaging/crc32/crc32.h"

#include <algorithm>
#include <limits>

#if defined(TALVORN_HAVE_ISAL)
#include <isa-l/crc.h>
#endif

bool Crc32HasFastPath() {
#if defined(TALVORN_HAVE_ISAL)
  return true;
#else
  return false;
#endif
}

std::uint32_t UpdateCrc32Table(std::uint32_t crc, const void* buffer, std::size_t count) {
  const auto* p = static_cast<const unsigned char*>(buffer);
  constexpr std::size_t kMost = std::numeric_limits<std::uint16_t>::max();
  while (count > 0) {
    std::size_t n = std::min(count, kMost);
    crc = UpdateCrc32(crc, p, static_cast<std::uint16_t>(n));
    p += n;
    count -= n;
  }
  return crc;
}

std::uint32_t UpdateCrc32Fast(std::uint32_t crc, const void* buffer, std::size_t count) {
#if defined(TALVORN_HAVE_ISAL)
  // ISA-L presets and inverts on its own (the gzip convention); the register
  // here is kept without either, so both are undone around the call.
  return ~crc32_gzip_refl(~crc, static_cast<const unsigned char*>(buffer), count);
#else
  return UpdateCrc32Table(crc, buffer, count);
#endif
}
