// The steps of a swapped launch, in the order ExecSwapped takes them:
// PrepareSwap chooses and allocates the medium, SwapOut writes the image,
// RunChild fills the resident part and hands over to the resident stub,
// which gives the memory to the child and reads the image back. Declared
// here so that tests can drive each step on a simulated machine. A step
// that reaches files is handed the Host whose machine it works on.
#pragma once

#include <cstdint>
#include <string_view>

#include "launcher/launch_result.h"
#include "launcher/redirections.h"
#include "launcher/swap_layout.h"
#include "platform/dos_machine.h"
#include "platform/platform.h"

namespace swap {

/// The launcher's SwapControl, in the program's data.
SwapControl MainSwapControl(platform::DosMachine& machine);

/// Chooses the first medium of `methods` that can take the whole image,
/// in the order EMS, XMS, swap file, and allocates it. `swap_file` is the
/// directory for the create-unique service (DOS 3 and later) or the full
/// name to create (DOS 2); empty when no swap file may be used. The
/// environment block stays resident. The medium (1, 2, 4), or -1 when none
/// could be prepared. (The layout test of a DOS launcher, whose stub code
/// could lie inside the resident part, has nothing to test here: the stub
/// is no code in the simulated memory.)
int PrepareSwap(platform::Host& host, std::uint8_t methods, std::string_view swap_file);

/// The image's size in paragraphs as PrepareSwap measured it.
std::uint32_t ImageParagraphs(platform::DosMachine& machine);

/// Writes the SwapImage to the prepared medium: 0, or launch::kChainEnded /
/// launch::kImageNotWritten with the medium released.
LaunchResult SwapOut(platform::Host& host);

/// Points one standard handle at a redirection target (no target: `*slot`
/// is 0xFFFF); the old handle is kept as a duplicate in `*slot`. 0, or the
/// DOS error with nothing left open.
platform::DosError RedirectStdHandle(platform::Host& host, const std::uint8_t* target,
                                     platform::FileHandle standard, std::uint16_t* slot);

/// Points each redirected standard handle back at what its duplicate
/// kept (which closes the redirection file) and closes the duplicate.
void PutBackStandardHandles(platform::Host& host);

/// Swaps out, runs the child from the resident stub with `program` and the
/// argument text, and takes back control: the launch result.
LaunchResult RunChild(platform::Host& host, std::string_view program, std::string_view arguments,
                      const RedirectionTargets& targets);

/// The resident stub: shrinks and frees the program's memory, runs the
/// child, regains the memory and reads the image back. Touches only the
/// resident part, the medium and the machine's services; a failure after
/// the memory was given up ends the process with 255. `whole_tail` is the
/// child's full argument text, which the resident command tail holds only
/// the first 127 characters of.
void RunResidentStub(platform::Host& host, std::string_view whole_tail);

/// Makes the memory at `descriptor.header` a block of exactly
/// `descriptor.size` paragraphs again, searching the chain from the search
/// start in the resident SwapControl. False when it is not free.
bool ReclaimBlock(platform::DosMachine& machine, const BlockDescriptor& descriptor);

/// The version-2 swap file name: `directory` + "$$AAAAAA.AAA", made
/// unique by counting up from its last character.
std::string VersionTwoSwapName(platform::Host& host, std::string_view directory);

}  // namespace swap
