// Writing the swap image: the program block from the end of the resident
// part, then each further block behind its descriptor, in chain order.
#include "launcher/swap_executor.h"
#include "launcher/swap_medium.h"

namespace swap {
namespace {

using platform::DosMachine;

struct Found {
  bool ok = false;
  Segment header = 0;
  BlockHeader block;
};

// The first block owned by the prefix, other than the program block and the
// kept environment block, from `from` on; not found when the chain ends
// first.
Found NextFurtherBlock(DosMachine& machine, SwapControl control, std::uint32_t from) {
  Segment prefix = static_cast<Segment>(control.ProgramHeader() + 1);
  for (std::uint32_t at = from; at < machine.ConventionalParagraphs();) {
    BlockHeader header = ReadHeader(machine, static_cast<Segment>(at));
    if (header.owner == prefix && at != control.ProgramHeader() &&
        at != control.KeptEnvironment()) {
      return {true, static_cast<Segment>(at), header};
    }
    if (header.type != 'M') break;
    at += header.size + 1u;
  }
  return {};
}

}  // namespace

LaunchResult SwapOut(platform::Host& host) {
  DosMachine& machine = host.machine();
  SwapControl control = MainSwapControl(machine);
  SwapMedium medium(host, control);
  Segment prefix = static_cast<Segment>(control.ProgramHeader() + 1);
  std::uint8_t* scratch = machine.Bytes(prefix, resident::kDescriptor);

  Segment current = static_cast<Segment>(prefix + kResidentParagraphs);
  std::uint32_t paragraphs =
      ReadHeader(machine, control.ProgramHeader()).size - kResidentParagraphs;
  std::uint16_t following = control.FurtherCount();
  std::uint32_t search_from = control.FirstFurther();
  bool chain_goes_on = true;

  for (;;) {
    Found next;
    if (following > 0) {
      if (chain_goes_on) next = NextFurtherBlock(machine, control, search_from);
      if (!next.ok) {
        medium.Release();
        return launch::kChainEnded;
      }
      BlockDescriptor descriptor{next.header, next.block.size, 0,
                                 static_cast<std::uint16_t>(next.block.size + 1),
                                 static_cast<std::uint16_t>(following - 1)};
      descriptor.Write(scratch);
      search_from = next.header + next.block.size + 1u;
      chain_goes_on = next.block.type == 'M';
    }
    bool written = medium.Put(current, 0, paragraphs * 16) &&
                   (!next.ok || medium.Put(prefix, resident::kDescriptor,
                                           BlockDescriptor::kBytes));
    if (!written) {
      medium.Release();
      return launch::kImageNotWritten;
    }
    if (!next.ok) break;
    current = next.header;
    paragraphs = next.block.size + 1u;
    --following;
  }
  if (!medium.Finish()) {
    medium.Release();
    return launch::kImageNotWritten;
  }
  return 0;
}

}  // namespace swap
