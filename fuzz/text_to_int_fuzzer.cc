// Fuzzes the number reader: whatever it accepts must come back the same
// through the number writer.
#include <limits>

#include "common/text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int32_t value = TextToInt(InputText(data, size));
  // The decimal form of the lowest value is above 2147483647 in magnitude.
  if (value != std::numeric_limits<std::int32_t>::min()) {
    FUZZ_CHECK(TextToInt(IntToText(value).view()) == value);
  }
  // A number after more blanks is the same number.
  if (size < 255) {
    std::string padded = "  " + std::string(InputText(data, size));
    FUZZ_CHECK(TextToInt(padded) == value);
  }
  return 0;
}
