// Fuzzes DEXTAL's file specification split.
#include "fuzz_support.h"
#include "tools/dextal/file_spec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FileSpec spec = SplitSpec(InputText(data, size));
  FUZZ_CHECK(spec.directory.size() <= kSpecDirectoryWidth);
  FUZZ_CHECK(spec.pattern.starts_with(spec.directory));
  // Name (8), dot and extension (4).
  FUZZ_CHECK(spec.pattern.size() - spec.directory.size() <= 12);
  return 0;
}
