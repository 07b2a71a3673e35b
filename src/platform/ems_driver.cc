// The expanded memory driver: pages of 16 KiB given out under handles and
// seen through physical page 0 of the page frame at E000h. Without the
// driver every service answers 80h, as a call into nothing would fail.
#include <algorithm>

#include "platform/machine_state.h"

namespace platform {
namespace {

constexpr std::uint8_t kEmsOk = 0x00;
constexpr std::uint8_t kEmsDriverError = 0x80;
constexpr std::uint8_t kEmsBadHandle = 0x83;
constexpr std::uint8_t kEmsNoHandles = 0x85;
constexpr std::uint8_t kEmsNotEnoughPages = 0x88;
constexpr std::uint8_t kEmsZeroPages = 0x89;
constexpr std::uint8_t kEmsBadLogicalPage = 0x8A;
constexpr std::uint16_t kUnmap = 0xFFFF;

}  // namespace

std::string DosMachine::EmsDeviceName() {
  FarPointer driver = GetVector(0x67);
  std::string name(8, '\0');
  std::uint32_t at = driver.segment * kParagraph + 10;
  if (!state_->InMemory(at, 8)) return name;
  for (std::size_t i = 0; i < 8; ++i) name[i] = static_cast<char>(state_->arena[at + i]);
  return name;
}

std::uint8_t DosMachine::EmsStatus() {
  if (!state_->config.ems) return kEmsDriverError;
  if (std::uint8_t error = state_->Fault(MachineService::kEmsStatus)) return error;
  return kEmsOk;
}

std::uint8_t DosMachine::EmsVersion(std::uint8_t* version) {
  if (!state_->config.ems) return kEmsDriverError;
  *version = state_->config.ems_version;
  return kEmsOk;
}

std::uint8_t DosMachine::EmsPageFrame(Segment* frame) {
  if (!state_->config.ems) return kEmsDriverError;
  *frame = kEmsFrame;
  return kEmsOk;
}

std::uint8_t DosMachine::EmsAllocate(std::uint16_t pages, std::uint16_t* handle) {
  State& s = *state_;
  if (!s.config.ems) return kEmsDriverError;
  if (std::uint8_t error = s.Fault(MachineService::kEmsAllocate)) return error;
  if (pages == 0) return kEmsZeroPages;
  if (pages > s.ems_free_pages) return kEmsNotEnoughPages;
  // Handle 0 belongs to the system.
  auto slot = std::find_if(s.ems_handles.begin() + 1, s.ems_handles.end(),
                           [](const State::EmsHandle& h) { return !h.used; });
  if (slot == s.ems_handles.end()) return kEmsNoHandles;
  slot->used = true;
  slot->pages = pages;
  slot->bytes.assign(pages * kEmsPageBytes, kFillByte);
  s.ems_free_pages = static_cast<std::uint16_t>(s.ems_free_pages - pages);
  *handle = static_cast<std::uint16_t>(slot - s.ems_handles.begin());
  return kEmsOk;
}

std::uint8_t DosMachine::EmsMap(std::uint16_t handle, std::uint16_t logical) {
  State& s = *state_;
  if (!s.config.ems) return kEmsDriverError;
  if (std::uint8_t error = s.Fault(MachineService::kEmsMap)) return error;
  if (handle == 0 || handle >= s.ems_handles.size() || !s.ems_handles[handle].used) {
    return kEmsBadHandle;
  }
  if (logical == kUnmap) {
    s.mapped_handle = -1;
    return kEmsOk;
  }
  if (logical >= s.ems_handles[handle].pages) return kEmsBadLogicalPage;
  s.mapped_handle = handle;
  s.mapped_page = logical;
  return kEmsOk;
}

std::uint8_t DosMachine::EmsDeallocate(std::uint16_t handle) {
  State& s = *state_;
  if (!s.config.ems) return kEmsDriverError;
  if (std::uint8_t error = s.Fault(MachineService::kEmsDeallocate)) return error;
  if (handle == 0 || handle >= s.ems_handles.size() || !s.ems_handles[handle].used) {
    return kEmsBadHandle;
  }
  if (s.mapped_handle == handle) s.mapped_handle = -1;
  State::EmsHandle& released = s.ems_handles[handle];
  s.ems_free_pages = static_cast<std::uint16_t>(s.ems_free_pages + released.pages);
  released = State::EmsHandle{};
  return kEmsOk;
}

}  // namespace platform
