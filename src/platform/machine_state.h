// The inside of the simulated DOS machine, shared by the files that make up
// DosMachine: the arena, the fixed places of the layout, the drivers' stores
// and the fault counters. Nothing outside src/platform includes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_machine.h"

namespace platform {

// Fixed places of the layout, all below the first block of the chain.
inline constexpr Segment kListOfLists = 0x0060;  // word 0: first block header
inline constexpr Segment kFirstHeader = 0x0100;
inline constexpr std::uint16_t kSystemParagraphs = 0x003F;
// Inside the system block: the EMS device header and the XMS entry.
inline constexpr Segment kDriverSegment = kFirstHeader + 1;
inline constexpr std::uint16_t kEmsInterruptEntry = 0x0012;
inline constexpr std::uint16_t kXmsEntry = 0x0020;

inline constexpr std::uint16_t kPrefixParagraphs = 0x10;

inline constexpr Segment kEmsFrame = 0xE000;

// What a child finds in memory nobody wrote: shows an image that was not
// read back byte for byte.
inline constexpr std::uint8_t kFillByte = 0xF6;

// Block header fields (offsets from the header's paragraph).
inline constexpr std::uint8_t kMiddleBlock = 'M';
inline constexpr std::uint8_t kLastBlock = 'Z';
inline constexpr DosError kChainDestroyed = 7;
inline constexpr DosError kBadBlock = 9;

// A heap block's header, one paragraph: byte 0 whether it is taken, bytes
// 4-7 the paragraphs of data that follow, bytes 8-11 the bytes asked for.
inline constexpr std::uint8_t kHeapTaken = 0xA5;
inline constexpr std::uint8_t kHeapFree = 0x5A;

inline std::uint32_t Read32(const std::uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}
inline void Write32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

struct DosMachine::State {
  // The Host that owns the machine: the handles a child gets and what is
  // known of names that a child may change are its.
  Host* host = nullptr;
  MachineConfig config;
  // The whole environment the machine was started with. Its block keeps
  // only what DOS's 32 KiB can hold; look-ups and children see all of it.
  std::vector<std::string> environment;
  std::vector<std::uint8_t> arena;
  Segment prefix = 0;
  // The owner of what the memory services hand out: the program's prefix,
  // or the child's while one runs.
  Segment owner = 0;

  // The heap region: linear offsets of its first header and of its end.
  std::uint32_t heap_start = 0;
  std::uint32_t heap_end = 0;
  std::size_t heap_in_use = 0;

  struct EmsHandle {
    bool used = false;
    std::uint16_t pages = 0;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<EmsHandle> ems_handles;
  std::uint16_t ems_free_pages = 0;
  int mapped_handle = -1;
  std::uint16_t mapped_page = 0;
  std::array<std::uint8_t, kEmsPageBytes> unmapped_page{};

  struct XmsBlock {
    bool used = false;
    std::uint16_t kb = 0;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<XmsBlock> xms_blocks;
  std::uint32_t xms_free_kb = 0;

  std::vector<int> calls;  // per MachineService
  ChildReturn last_child;
  SimulatedChild child;

  /// The error configured for this call of `service`; 0 when it succeeds.
  std::uint8_t Fault(MachineService service);

  /// True when `length` bytes from linear address `linear` lie in
  /// conventional memory.
  bool InMemory(std::uint32_t linear, std::uint32_t length) const {
    return linear <= arena.size() && length <= arena.size() - linear;
  }
};

namespace machine {

/// First-fit allocation for `owner`, without the fault hook: what the
/// allocate service and the loader of a child share.
DosError Allocate(DosMachine& m, std::uint16_t owner, std::uint16_t paragraphs,
                  Segment* segment, std::uint16_t* largest);

/// Frees every block of the chain that `owner` holds (a child's end).
void FreeOwnedBy(DosMachine& m, std::uint16_t owner);

/// Overwrites the data of every free block of the chain with kFillByte.
void FillFreeBlocks(DosMachine& m);

/// The bytes of an environment block holding `entries`, then, from DOS 3
/// on, the word 1 and `program` with a zero byte.
std::vector<std::uint8_t> EnvironmentBlock(const std::vector<std::string>& entries,
                                           const std::string& program,
                                           std::uint8_t dos_major);

/// DOS's largest environment block, in bytes.
inline constexpr std::size_t kEnvironmentLimit = 32 * 1024;

/// The first entries of `entries` whose block (with `program`) fits within
/// kEnvironmentLimit, as a DOS environment that is full keeps them.
std::vector<std::string> EntriesThatFit(const std::vector<std::string>& entries,
                                        const std::string& program, std::uint8_t dos_major);

/// The entries of the environment block at `segment`, up to its empty entry.
std::vector<std::string> ReadEnvironment(DosMachine& m, Segment segment);

/// Copies `bytes` to segment:0 on; the caller checked the room.
void Store(DosMachine& m, Segment segment, const std::vector<std::uint8_t>& bytes);

}  // namespace machine
}  // namespace platform
