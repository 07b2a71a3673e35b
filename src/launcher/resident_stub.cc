// The resident stub: what runs while the program's memory belongs to the
// child. It reads everything it needs from the resident part (the
// SwapControl copy, the current descriptor, the exec parameter block and
// the saved handles) and calls nothing but the machine's services and the
// medium; from the shrinking of the program block until the image is
// back, the program's data does not exist, so a failure can only end the
// process.
#include <cstring>

#include "launcher/swap_executor.h"
#include "launcher/swap_medium.h"

namespace swap {
namespace {

using platform::DosMachine;

constexpr int kLostImageExitCode = 255;

SwapControl ResidentControl(DosMachine& machine) {
  return SwapControl(ResidentPart(machine) + resident::kSwapControl);
}

// Frees every further block; a free only clears the owner, so the walk
// stays on the chain.
void FreeFurtherBlocks(DosMachine& machine, SwapControl control) {
  Segment prefix = machine.PrefixSegment();
  for (std::uint32_t at = control.FirstFurther(); at < machine.ConventionalParagraphs();) {
    BlockHeader header = ReadHeader(machine, static_cast<Segment>(at));
    if (header.owner == prefix && at != control.ProgramHeader() &&
        at != control.KeptEnvironment()) {
      machine.FreeBlock(static_cast<Segment>(at + 1));
    }
    if (header.type != 'M') break;
    at += header.size + 1u;
  }
}

void GiveMemoryAway(DosMachine& machine, SwapControl control) {
  std::uint16_t largest = 0;
  machine.ResizeBlock(machine.PrefixSegment(), kResidentParagraphs, &largest);
  if (control.FurtherCount() > 0) FreeFurtherBlocks(machine, control);
}

void RunTheChild(DosMachine& machine, std::string_view whole_tail) {
  Segment prefix = machine.PrefixSegment();
  std::uint8_t* resident = ResidentPart(machine);
  platform::DosError error = machine.Exec({resident::kProgramPath, prefix},
                                          {resident::kExecBlock, prefix}, whole_tail);
  Put16(resident + resident::kExecResult, static_cast<std::uint16_t>(error));
  Put16(resident + resident::kExecResult + 2, error != platform::kNoError ? 1 : 0);
}

// Entries 5 to 10 come back, and each redirected standard handle points
// at what it pointed to before (which closes the redirection file).
void TakeHandlesBack(platform::Host& host) {
  DosMachine& machine = host.machine();
  std::uint8_t* resident = ResidentPart(machine);
  platform::FarPointer table = GetFar(resident + platform::kPrefixHandleTablePtr);
  std::memcpy(machine.Bytes(table) + kFirstHiddenEntry, resident + resident::kSavedEntries,
              kSavedEntryCount);
  PutBackStandardHandles(host);
}

// The search for the first block to reclaim starts at a header that is
// sure to be one: while the child ran, the first further block's header
// may have been merged into a larger free block.
Segment ReadBackSearchStart(DosMachine& machine, SwapControl control) {
  Segment first = machine.FirstBlockHeader();
  if (first != 0 && ReadHeader(machine, first).type == 'M') return first;
  return control.ProgramHeader();
}

bool SwapIn(platform::Host& host, SwapControl control, const BlockDescriptor& program) {
  DosMachine& machine = host.machine();
  SwapMedium medium(host, control);
  if (control.MediumKind() == kMediumFile && !medium.OpenForReading()) return false;
  Segment prefix = machine.PrefixSegment();
  if (!medium.Get(static_cast<Segment>(prefix + kResidentParagraphs), 0,
                  std::uint32_t{program.stored} * 16)) {
    return false;
  }
  control.SetFirstFurther(ReadBackSearchStart(machine, control));
  std::uint16_t following = program.following;
  std::uint8_t* scratch = ResidentPart(machine) + resident::kDescriptor;
  while (following > 0) {
    if (!medium.Get(prefix, resident::kDescriptor, BlockDescriptor::kBytes)) return false;
    BlockDescriptor block = BlockDescriptor::Read(scratch);
    if (!ReclaimBlock(machine, block) ||
        !medium.Get(block.header, block.data_offset, std::uint32_t{block.stored} * 16)) {
      return false;
    }
    following = block.following;
  }
  if (!medium.Finish()) return false;
  medium.Release();
  return true;
}

}  // namespace

void RunResidentStub(platform::Host& host, std::string_view whole_tail) {
  DosMachine& machine = host.machine();
  std::uint8_t* resident = ResidentPart(machine);
  SwapControl control = ResidentControl(machine);
  BlockDescriptor program = BlockDescriptor::Read(resident + resident::kDescriptor);

  GiveMemoryAway(machine, control);
  RunTheChild(machine, whole_tail);
  TakeHandlesBack(host);

  std::uint16_t largest = 0;
  if (machine.ResizeBlock(machine.PrefixSegment(), program.size, &largest) !=
      platform::kNoError) {
    machine.Terminate(kLostImageExitCode);  // the medium stays as it is
  }
  if (!SwapIn(host, control, program)) {
    SwapMedium(host, control).Release();
    machine.Terminate(kLostImageExitCode);
  }
}

bool ReclaimBlock(DosMachine& machine, const BlockDescriptor& descriptor) {
  SwapControl control = ResidentControl(machine);
  const std::uint32_t target = descriptor.header;
  std::uint32_t at = control.FirstFurther();
  for (;;) {
    if (at > target || at >= machine.ConventionalParagraphs()) return false;
    BlockHeader header = ReadHeader(machine, static_cast<Segment>(at));
    if (header.type != 'M' && header.type != 'Z') return false;
    if (at == target) break;
    if (target <= at + header.size) {
      // The target lies inside a free block: split it there.
      if (header.owner != 0) return false;
      WriteHeader(machine, static_cast<Segment>(at), 'M', 0,
                  static_cast<std::uint16_t>(target - at - 1));
      WriteHeader(machine, static_cast<Segment>(target), header.type, 0,
                  static_cast<std::uint16_t>(at + header.size - target));
      break;
    }
    if (header.type != 'M') return false;
    at += header.size + 1u;
  }
  BlockHeader block = ReadHeader(machine, static_cast<Segment>(target));
  if (block.owner != 0) return false;
  std::uint32_t size = block.size;
  char type = block.type;
  while (size < descriptor.size) {
    std::uint32_t next = target + size + 1;
    if (type != 'M' || next >= machine.ConventionalParagraphs()) return false;
    BlockHeader after = ReadHeader(machine, static_cast<Segment>(next));
    if (after.owner != 0 || (after.type != 'M' && after.type != 'Z')) return false;
    size += after.size + 1u;
    type = after.type;
    if (size > 0xFFFF) return false;
    WriteHeader(machine, static_cast<Segment>(target), type, 0, static_cast<std::uint16_t>(size));
  }
  if (size > descriptor.size) {
    WriteHeader(machine, static_cast<Segment>(target + descriptor.size + 1), type, 0,
                static_cast<std::uint16_t>(size - descriptor.size - 1));
    WriteHeader(machine, static_cast<Segment>(target), 'M', 0, descriptor.size);
  }
  control.SetFirstFurther(static_cast<Segment>(target));
  return true;
}

}  // namespace swap
