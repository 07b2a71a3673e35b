// DOS's memory services on the block chain: first-fit allocation, resize
// and free, with DOS's way of merging free neighbours only when a search
// passes them, and its errors for a damaged chain or a wrong segment.
#include <algorithm>
#include <cstring>

#include "platform/machine_state.h"

namespace platform {
namespace {

// One header of the chain, read and written in place.
class Header {
 public:
  Header(DosMachine& m, Segment at) : m_(&m), at_(at) {}
  Segment at() const { return at_; }
  std::uint8_t type() const { return *m_->Bytes(at_, 0); }
  std::uint16_t owner() const { return m_->Word(at_, 1); }
  std::uint16_t size() const { return m_->Word(at_, 3); }
  bool last() const { return type() == kLastBlock; }
  Segment next() const { return static_cast<Segment>(at_ + 1 + size()); }

  void Set(std::uint8_t type, std::uint16_t owner, std::uint16_t size) {
    *m_->Bytes(at_, 0) = type;
    m_->SetWord(at_, 1, owner);
    m_->SetWord(at_, 3, size);
  }
  void SetOwner(std::uint16_t owner) { m_->SetWord(at_, 1, owner); }

  /// A type byte DOS accepts and a block that ends inside memory.
  bool Valid() const {
    if (at_ >= m_->ConventionalParagraphs()) return false;
    if (type() != kMiddleBlock && type() != kLastBlock) return false;
    return at_ + 1u + size() <= m_->ConventionalParagraphs();
  }

 private:
  DosMachine* m_;
  Segment at_;
};

// Merges the free blocks that follow the free block `h` into it.
DosError MergeFollowing(DosMachine& m, Header& h) {
  while (!h.last()) {
    Header next(m, h.next());
    if (!next.Valid()) return kChainDestroyed;
    if (next.owner() != 0) break;
    h.Set(next.type(), 0, static_cast<std::uint16_t>(h.size() + 1 + next.size()));
  }
  return kNoError;
}

// Cuts `h` to `paragraphs` for `owner`; what is left becomes a free block
// of the old type after it.
void Split(DosMachine& m, Header& h, std::uint16_t paragraphs, std::uint16_t owner) {
  if (h.size() > paragraphs) {
    Header rest(m, static_cast<Segment>(h.at() + 1 + paragraphs));
    rest.Set(h.type(), 0, static_cast<std::uint16_t>(h.size() - paragraphs - 1));
    h.Set(kMiddleBlock, owner, paragraphs);
  } else {
    h.SetOwner(owner);
  }
}

// The header of the block whose data begins at `segment`.
DosError FindBlock(DosMachine& m, Segment segment, Segment* header) {
  for (Header h(m, kFirstHeader);; h = Header(m, h.next())) {
    if (!h.Valid()) return kChainDestroyed;
    if (h.at() + 1u == segment) {
      *header = h.at();
      return kNoError;
    }
    if (h.last()) return kBadBlock;
  }
}

}  // namespace

namespace machine {

DosError Allocate(DosMachine& m, std::uint16_t owner, std::uint16_t paragraphs,
                  Segment* segment, std::uint16_t* largest) {
  std::uint16_t best = 0;
  for (Header h(m, kFirstHeader);; h = Header(m, h.next())) {
    if (!h.Valid()) return kChainDestroyed;
    if (h.owner() == 0) {
      if (DosError error = MergeFollowing(m, h)) return error;
      if (h.size() >= paragraphs) {
        Split(m, h, paragraphs, owner);
        *segment = static_cast<Segment>(h.at() + 1);
        return kNoError;
      }
      best = std::max(best, h.size());
    }
    if (h.last()) break;
  }
  if (largest != nullptr) *largest = best;
  return kNotEnoughMemory;
}

void FreeOwnedBy(DosMachine& m, std::uint16_t owner) {
  for (Header h(m, kFirstHeader); h.Valid(); h = Header(m, h.next())) {
    if (h.owner() == owner) h.SetOwner(0);
    if (h.last()) break;
  }
}

void FillFreeBlocks(DosMachine& m) {
  for (Header h(m, kFirstHeader); h.Valid(); h = Header(m, h.next())) {
    if (h.owner() == 0 && h.size() > 0) {
      std::memset(m.Bytes(static_cast<Segment>(h.at() + 1)), kFillByte, h.size() * kParagraph);
    }
    if (h.last()) break;
  }
}

}  // namespace machine

DosError DosMachine::AllocateBlock(std::uint16_t paragraphs, Segment* segment,
                                   std::uint16_t* largest) {
  if (std::uint8_t error = state_->Fault(MachineService::kAllocate)) {
    if (largest != nullptr) *largest = 0;
    return error;
  }
  return machine::Allocate(*this, state_->owner, paragraphs, segment, largest);
}

DosError DosMachine::ResizeBlock(Segment segment, std::uint16_t paragraphs,
                                 std::uint16_t* largest) {
  if (std::uint8_t error = state_->Fault(MachineService::kResize)) {
    if (largest != nullptr) *largest = 0;
    return error;
  }
  Segment at = 0;
  if (DosError error = FindBlock(*this, segment, &at)) return error;
  Header h(*this, at);
  if (paragraphs <= h.size()) {
    Split(*this, h, paragraphs, h.owner());
    return kNoError;
  }
  std::uint32_t room = h.size();
  std::uint8_t type = h.type();
  if (!h.last()) {
    Header next(*this, h.next());
    if (!next.Valid()) return kChainDestroyed;
    if (next.owner() == 0) {
      if (DosError error = MergeFollowing(*this, next)) return error;
      room += 1u + next.size();
      type = next.type();
    }
  }
  if (room < paragraphs) {
    if (largest != nullptr) *largest = static_cast<std::uint16_t>(room);
    return kNotEnoughMemory;
  }
  h.Set(type, h.owner(), static_cast<std::uint16_t>(room));
  Split(*this, h, paragraphs, h.owner());
  return kNoError;
}

DosError DosMachine::FreeBlock(Segment segment) {
  if (std::uint8_t error = state_->Fault(MachineService::kFree)) return error;
  Segment at = 0;
  if (DosError error = FindBlock(*this, segment, &at)) return error;
  Header(*this, at).SetOwner(0);
  return kNoError;
}

}  // namespace platform
