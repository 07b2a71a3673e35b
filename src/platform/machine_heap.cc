// The program heap inside the program block: first fit over blocks with a
// one-paragraph header each, all in the arena, so the swap image carries
// the heap with the program. A request that does not fit gets nothing.
#include <cstdint>

#include "platform/host.h"
#include "platform/machine_state.h"

namespace platform {

namespace {

// Where the heap block at `at` ends; 0 when its header is damaged (the
// walk then stops rather than run off the heap).
std::uint32_t BlockEnd(const std::uint8_t* arena, std::uint32_t at, std::uint32_t heap_end) {
  if (arena[at] != kHeapFree && arena[at] != kHeapTaken) return 0;
  std::uint64_t end = at + (1 + std::uint64_t{Read32(arena + at + 4)}) * kParagraph;
  return end <= heap_end ? static_cast<std::uint32_t>(end) : 0;
}

}  // namespace

void* DosMachine::HeapAllocate(std::size_t size) {
  State& s = *state_;
  // The heap holds heap_bytes of requests, whatever their headers take.
  if (size > s.config.heap_bytes - s.heap_in_use) return nullptr;
  const auto need =
      static_cast<std::uint32_t>(size == 0 ? 1 : (size + kParagraph - 1) / kParagraph);
  std::uint8_t* arena = s.arena.data();
  for (std::uint32_t at = s.heap_start, end = 0; at < s.heap_end; at = end) {
    end = BlockEnd(arena, at, s.heap_end);
    if (end == 0) return nullptr;
    std::uint8_t* header = arena + at;
    if (header[0] != kHeapFree) continue;
    // Free neighbours join here, when a search passes them.
    while (end < s.heap_end && arena[end] == kHeapFree) {
      std::uint32_t next_end = BlockEnd(arena, end, s.heap_end);
      if (next_end == 0) return nullptr;
      end = next_end;
    }
    std::uint32_t paragraphs = (end - at) / kParagraph - 1;
    Write32(header + 4, paragraphs);
    if (paragraphs < need) continue;
    if (paragraphs > need) {
      std::uint8_t* rest = header + (1 + need) * kParagraph;
      rest[0] = kHeapFree;
      Write32(rest + 4, paragraphs - need - 1);
      Write32(header + 4, need);
    }
    header[0] = kHeapTaken;
    Write32(header + 8, static_cast<std::uint32_t>(size));
    s.heap_in_use += size;
    return header + kParagraph;
  }
  return nullptr;
}

void DosMachine::HeapFree(void* block) {
  State& s = *state_;
  auto address = reinterpret_cast<std::uintptr_t>(block);
  auto start = reinterpret_cast<std::uintptr_t>(s.arena.data() + s.heap_start);
  auto end = reinterpret_cast<std::uintptr_t>(s.arena.data() + s.heap_end);
  // A block of a machine that has since been replaced is not ours to free.
  if (address <= start || address >= end || (address - start) % kParagraph != 0) return;
  std::uint8_t* header = static_cast<std::uint8_t*>(block) - kParagraph;
  if (header[0] != kHeapTaken) return;
  header[0] = kHeapFree;
  s.heap_in_use -= Read32(header + 8);
}

std::size_t DosMachine::HeapInUse() const { return state_->heap_in_use; }

void* HeapAllocate(Host& host, std::size_t size) { return host.machine().HeapAllocate(size); }
void HeapFree(Host& host, void* block) { host.machine().HeapFree(block); }
std::size_t HeapInUse(Host& host) { return host.machine().HeapInUse(); }

}  // namespace platform
