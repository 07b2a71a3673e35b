// The extended memory driver: blocks allocated in KiB under handles, and
// the move service between them and conventional memory, with the driver's
// error bytes for a bad handle, offset or length.
#include <algorithm>
#include <cstring>

#include "platform/machine_state.h"

namespace platform {
namespace {

constexpr std::uint8_t kXmsNotImplemented = 0x80;
constexpr std::uint8_t kXmsNoMemory = 0xA0;
constexpr std::uint8_t kXmsNoHandles = 0xA1;
constexpr std::uint8_t kXmsBadHandle = 0xA2;
constexpr std::uint8_t kXmsBadSourceHandle = 0xA3;
constexpr std::uint8_t kXmsBadSourceOffset = 0xA4;
constexpr std::uint8_t kXmsBadDestinationHandle = 0xA5;
constexpr std::uint8_t kXmsBadDestinationOffset = 0xA6;
constexpr std::uint8_t kXmsBadLength = 0xA7;

bool Refuse(std::uint8_t* error, std::uint8_t code) {
  *error = code;
  return false;
}

}  // namespace

std::uint8_t DosMachine::XmsInstallationCheck() { return state_->config.xms ? 0x80 : 0x00; }

FarPointer DosMachine::XmsEntryPoint() {
  if (!state_->config.xms) return {};
  return {kXmsEntry, kDriverSegment};
}

bool DosMachine::XmsAllocate(std::uint16_t kb, std::uint16_t* handle, std::uint8_t* error) {
  State& s = *state_;
  if (!s.config.xms) return Refuse(error, kXmsNotImplemented);
  if (std::uint8_t fault = s.Fault(MachineService::kXmsAllocate)) return Refuse(error, fault);
  if (kb > s.xms_free_kb) return Refuse(error, kXmsNoMemory);
  auto slot = std::find_if(s.xms_blocks.begin(), s.xms_blocks.end(),
                           [](const State::XmsBlock& b) { return !b.used; });
  if (slot == s.xms_blocks.end()) return Refuse(error, kXmsNoHandles);
  slot->used = true;
  slot->kb = kb;
  slot->bytes.assign(kb * 1024u, kFillByte);
  s.xms_free_kb -= kb;
  // Handles are never 0: 0 names conventional memory in a move.
  *handle = static_cast<std::uint16_t>(slot - s.xms_blocks.begin() + 1);
  return true;
}

bool DosMachine::XmsMove(FarPointer request, std::uint8_t* error) {
  State& s = *state_;
  if (!s.config.xms) return Refuse(error, kXmsNotImplemented);
  if (std::uint8_t fault = s.Fault(MachineService::kXmsMove)) return Refuse(error, fault);
  auto word = [&](std::uint16_t at) {
    return Word(request.segment, static_cast<std::uint16_t>(request.offset + at));
  };
  auto dword = [&](std::uint16_t at) {
    return word(at) | static_cast<std::uint32_t>(word(static_cast<std::uint16_t>(at + 2))) << 16;
  };
  const std::uint32_t length = dword(0);
  if (length % 2 != 0) return Refuse(error, kXmsBadLength);

  // The bytes a handle and offset name, or the error that refuses them.
  auto locate = [&](std::uint16_t handle, std::uint32_t offset, std::uint8_t bad_handle,
                    std::uint8_t bad_offset, std::uint8_t** at) -> std::uint8_t {
    std::uint8_t* base = s.arena.data();
    std::uint32_t size = static_cast<std::uint32_t>(s.arena.size());
    if (handle == 0) {
      offset = (offset >> 16) * kParagraph + (offset & 0xFFFF);  // segment:offset
    } else {
      if (handle > s.xms_blocks.size() || !s.xms_blocks[handle - 1u].used) return bad_handle;
      base = s.xms_blocks[handle - 1u].bytes.data();
      size = s.xms_blocks[handle - 1u].kb * 1024u;
    }
    if (offset > size) return bad_offset;
    if (length > size - offset) return kXmsBadLength;
    *at = base + offset;
    return 0;
  };
  std::uint8_t* source = nullptr;
  std::uint8_t* destination = nullptr;
  if (std::uint8_t refused = locate(word(4), dword(6), kXmsBadSourceHandle,
                                    kXmsBadSourceOffset, &source)) {
    return Refuse(error, refused);
  }
  if (std::uint8_t refused = locate(word(10), dword(12), kXmsBadDestinationHandle,
                                    kXmsBadDestinationOffset, &destination)) {
    return Refuse(error, refused);
  }
  if (length > 0) std::memmove(destination, source, length);
  return true;
}

bool DosMachine::XmsFree(std::uint16_t handle, std::uint8_t* error) {
  State& s = *state_;
  if (!s.config.xms) return Refuse(error, kXmsNotImplemented);
  if (std::uint8_t fault = s.Fault(MachineService::kXmsFree)) return Refuse(error, fault);
  if (handle == 0 || handle > s.xms_blocks.size() || !s.xms_blocks[handle - 1u].used) {
    return Refuse(error, kXmsBadHandle);
  }
  State::XmsBlock& block = s.xms_blocks[handle - 1u];
  s.xms_free_kb += block.kb;
  block = State::XmsBlock{};
  return true;
}

}  // namespace platform
