// The fixed layout of a swapped launch: where the resident part keeps what
// the stub needs while the program is gone, the SwapControl record of the
// chosen medium, and the BlockDescriptor that precedes each further block
// in the swap image. All of it lives in the simulated machine's memory, as
// little-endian bytes at fixed offsets, because the stub may touch nothing
// else while the program's own memory belongs to the child.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/dos_machine.h"

namespace swap {

using platform::Segment;

// ------------------------------------------------------------ sizes

using platform::kResidentParagraphs;

/// The bytes of the resident part that a launch changes, saved before the
/// image is written and put back when the program has control again: from
/// here to the end of the resident part, where the program's data begins.
inline constexpr std::uint16_t kSavedFrom = 0x5C;
inline constexpr std::uint16_t kSavedBytes = platform::kProgramDataOffset - kSavedFrom;  // 1316

inline constexpr std::uint16_t kEmsPageParagraphs = platform::kEmsPageBytes / platform::kParagraph;
inline constexpr std::uint16_t kFilePieceParagraphs = 0x800;  // 32 KiB
inline constexpr std::uint16_t kFileLastPieceParagraphs = 0x8FF;

inline constexpr std::size_t kHandleTableEntries = platform::kDefaultHandleCount;
/// The child sees the standard handles 0 to 4 only; the duplicates made for
/// redirection land in entries 5 to 10, which are saved apart.
inline constexpr std::size_t kFirstHiddenEntry = 5;
inline constexpr std::size_t kSavedEntryCount = 6;
inline constexpr std::uint16_t kNoDuplicate = 0xFFFF;
inline constexpr std::size_t kMaxProgramPath = 81;
inline constexpr std::size_t kMaxTail = 127;

// ------------------------------------------------------------ resident part

// The places of the stub's code, its stack, the program's stack pointer,
// the reclaim routine's address and the divide-error vector are left
// unused: the stub is this program's own code (RunResidentStub), run on the
// host's stack, and nothing executes in the simulated memory.
namespace resident {
inline constexpr std::uint16_t kFcb1 = 0x60;
inline constexpr std::uint16_t kFcb2 = 0x70;
inline constexpr std::uint16_t kEmptyTail = 0x80;
inline constexpr std::uint16_t kExecBlock = 0x82;       // env, tail, fcb1, fcb2
inline constexpr std::uint16_t kHandleTableCopy = 0x96;
inline constexpr std::uint16_t kHandleTableSaved = 0xAA;  // size, far address
inline constexpr std::uint16_t kSavedEntries = 0xB0;      // entries 5 to 10
inline constexpr std::uint16_t kDuplicates = 0xB6;        // 3 words
inline constexpr std::uint16_t kProgramPath = 0xBC;
inline constexpr std::uint16_t kCommandTail = 0x10E;
inline constexpr std::uint16_t kSwapControl = 0x28F;
inline constexpr std::uint16_t kDescriptor = 0x2F3;
inline constexpr std::uint16_t kXmsMove = 0x303;
inline constexpr std::uint16_t kExecResult = 0x313;       // result, flags
}  // namespace resident

/// The resident part: the program's prefix and what follows it.
inline std::uint8_t* ResidentPart(platform::DosMachine& machine) {
  return machine.Bytes(machine.PrefixSegment(), 0);
}

// ------------------------------------------------------------ program data

/// Where the launcher keeps its own data in the program's data area: the
/// saved bytes of the resident part and the SwapControl of the launch.
/// Being program data, both travel in the image.
namespace data {
inline constexpr std::uint16_t kSavedResident = 0;
inline constexpr std::uint16_t kSwapControl = kSavedResident + kSavedBytes;  // 1316
}  // namespace data

// ------------------------------------------------------------ little endian

inline std::uint16_t Get16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
inline void Put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
inline std::uint32_t Get32(const std::uint8_t* at) {
  return Get16(at) | (static_cast<std::uint32_t>(Get16(at + 2)) << 16);
}
inline void Put32(std::uint8_t* at, std::uint32_t value) {
  Put16(at, static_cast<std::uint16_t>(value));
  Put16(at + 2, static_cast<std::uint16_t>(value >> 16));
}
inline platform::FarPointer GetFar(const std::uint8_t* at) {
  return {Get16(at), Get16(at + 2)};
}
inline void PutFar(std::uint8_t* at, platform::FarPointer value) {
  Put16(at, value.offset);
  Put16(at + 2, value.segment);
}

// ------------------------------------------------------------ media

enum Medium : std::uint8_t {
  kMediumEms = 1,
  kMediumXms = 2,
  kMediumFile = 4,
  kMediumNone = 0xFF,
};

/// The swap methods a launch may use.
enum Methods : std::uint8_t {
  kUseEms = 0x01,
  kUseXms = 0x02,
  kUseFile = 0x04,
  kNoReserveOnNetwork = 0x08,
  kAllMethods = 0x0F,
};

// ------------------------------------------------------------ SwapControl

/// The 100-byte record of the chosen medium, read and written in place
/// (in the program's data, and as its copy in the resident part).
class SwapControl {
 public:
  static constexpr std::size_t kBytes = 100;
  static constexpr std::size_t kNameBytes = 81;

  explicit SwapControl(std::uint8_t* bytes) : b_(bytes) {}

  platform::FarPointer XmsEntry() const { return GetFar(b_ + 0); }
  void SetXmsEntry(platform::FarPointer v) { PutFar(b_ + 0, v); }
  Segment FirstFurther() const { return Get16(b_ + 4); }
  void SetFirstFurther(Segment v) { Put16(b_ + 4, v); }
  Segment ProgramHeader() const { return Get16(b_ + 6); }
  void SetProgramHeader(Segment v) { Put16(b_ + 6, v); }
  Segment EnvironmentHeader() const { return Get16(b_ + 8); }
  void SetEnvironmentHeader(Segment v) { Put16(b_ + 8, v); }
  Segment KeptEnvironment() const { return Get16(b_ + 10); }
  void SetKeptEnvironment(Segment v) { Put16(b_ + 10, v); }
  Segment PageFrame() const { return Get16(b_ + 12); }
  void SetPageFrame(Segment v) { Put16(b_ + 12, v); }
  std::uint16_t Handle() const { return Get16(b_ + 14); }
  void SetHandle(std::uint16_t v) { Put16(b_ + 14, v); }
  std::uint16_t FurtherCount() const { return Get16(b_ + 16); }
  void SetFurtherCount(std::uint16_t v) { Put16(b_ + 16, v); }
  std::uint8_t MediumKind() const { return b_[18]; }
  void SetMedium(std::uint8_t v) { b_[18] = v; }

  std::string_view FileName() const {
    const char* name = reinterpret_cast<const char*>(b_ + 19);
    return {name, ::strnlen(name, kNameBytes)};
  }
  void SetFileName(std::string_view name) {
    std::memset(b_ + 19, 0, kNameBytes);
    std::memcpy(b_ + 19, name.data(), std::min(name.size(), kNameBytes - 1));
  }

  std::uint8_t* bytes() { return b_; }

 private:
  std::uint8_t* b_;
};
static_assert(data::kSwapControl + SwapControl::kBytes <= platform::kProgramDataBytes);

// ------------------------------------------------------------ BlockDescriptor

/// What precedes a further block in the image; the program block's own
/// descriptor (stored data from the end of the resident part) has the
/// same form.
struct BlockDescriptor {
  static constexpr std::size_t kBytes = 16;
  Segment header = 0;
  std::uint16_t size = 0;
  std::uint16_t data_offset = 0;
  std::uint16_t stored = 0;
  std::uint16_t following = 0;

  void Write(std::uint8_t* at) const {
    Put16(at + 0, header);
    Put16(at + 2, size);
    Put16(at + 4, data_offset);
    Put16(at + 6, stored);
    Put16(at + 8, following);
    std::memset(at + 10, 0, 6);
  }
  static BlockDescriptor Read(const std::uint8_t* at) {
    return {Get16(at + 0), Get16(at + 2), Get16(at + 4), Get16(at + 6),
            Get16(at + 8)};
  }
};

// ------------------------------------------------------------ chain

/// A memory block header as the chain holds it.
struct BlockHeader {
  char type = 0;
  std::uint16_t owner = 0;
  std::uint16_t size = 0;
};

inline BlockHeader ReadHeader(platform::DosMachine& machine, Segment at) {
  const std::uint8_t* h = machine.Bytes(at, 0);
  return {static_cast<char>(h[0]), Get16(h + 1), Get16(h + 3)};
}

inline void WriteHeader(platform::DosMachine& machine, Segment at, char type,
                        std::uint16_t owner, std::uint16_t size) {
  std::uint8_t* h = machine.Bytes(at, 0);
  h[0] = static_cast<std::uint8_t>(type);
  Put16(h + 1, owner);
  Put16(h + 3, size);
}

}  // namespace swap
