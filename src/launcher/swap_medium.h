// The medium that holds the swap image: EMS pages seen through physical
// page 0, an XMS block reached by move requests, or a swap file written in
// pieces. Both directions, and the release, in one place, so the image is
// read back exactly as it was written.
#pragma once

#include <cstdint>

#include "launcher/swap_layout.h"
#include "platform/dos_machine.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace swap {

/// Transfers between conventional memory and the medium that a SwapControl
/// names, the image position running on from 0 with every transfer. Uses
/// only the control record, the resident part's XMS move request and the
/// machine's services, so the resident stub can use it too.
class SwapMedium {
 public:
  SwapMedium(platform::Host& host, SwapControl control)
      : host_(host), machine_(host.machine()), control_(control) {}

  /// Writes `bytes` from segment:offset to the medium. False on any
  /// failure (a page not mapped, a move refused, a short write).
  bool Put(Segment segment, std::uint16_t offset, std::uint32_t bytes);

  /// Reads the next `bytes` of the image to segment:offset.
  bool Get(Segment segment, std::uint16_t offset, std::uint32_t bytes);

  /// Swap file only: opens the file by its stored name for reading.
  bool OpenForReading();

  /// Ends a pass over the medium: a swap file is closed (false when that
  /// fails); the EMS window is unmapped (its error ignored).
  bool Finish();

  /// Gives the medium back: EMS pages deallocated, the XMS block freed, the
  /// swap file closed and deleted.
  void Release();

 private:
  bool Transfer(Segment segment, std::uint16_t offset, std::uint32_t bytes,
                bool to_medium);
  bool TransferEms(std::uint8_t* memory, std::uint32_t bytes, bool to_medium);
  bool TransferXms(Segment segment, std::uint16_t offset, std::uint32_t bytes,
                   bool to_medium);
  bool TransferFile(std::uint8_t* memory, std::uint32_t bytes, bool to_medium);

  platform::Host& host_;
  platform::DosMachine& machine_;
  SwapControl control_;
  std::uint32_t position_ = 0;
};

}  // namespace swap
