// The program heap: a limited pool in front of the host allocator. As on
// the original machine, a request that does not fit returns nothing and the
// caller decides what to do; nothing here ends the program.
#include <cstdlib>
#include <new>

#include "platform/internal.h"

namespace platform {
namespace {

// Room a real-mode program of this size had for its own allocations.
constexpr std::size_t kDefaultHeapLimit = 384 * 1024;

std::size_t limit = kDefaultHeapLimit;
std::size_t in_use = 0;

struct alignas(std::max_align_t) BlockHeader {
  std::size_t size;
};

}  // namespace

void* HeapAllocate(std::size_t size) {
  if (size > limit || in_use > limit - size) return nullptr;
  void* raw = std::malloc(sizeof(BlockHeader) + size);
  if (raw == nullptr) return nullptr;
  auto* header = static_cast<BlockHeader*>(raw);
  header->size = size;
  in_use += size;
  return header + 1;
}

void HeapFree(void* block) {
  if (block == nullptr) return;
  auto* header = static_cast<BlockHeader*>(block) - 1;
  in_use -= header->size;
  std::free(header);
}

std::size_t HeapInUse() { return in_use; }

namespace internal {
std::size_t HeapLimit() { return limit; }
void SetHeapLimit(std::size_t bytes) { limit = bytes; }
void ResetHeapLimit() { limit = kDefaultHeapLimit; }
}  // namespace internal

namespace testing {
void SetHeapLimit(std::size_t bytes) { internal::SetHeapLimit(bytes); }
}  // namespace testing

}  // namespace platform
