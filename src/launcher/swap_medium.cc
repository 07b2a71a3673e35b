// Swap image transfers on EMS, XMS and the swap file.
#include "launcher/swap_medium.h"

#include <algorithm>
#include <cstring>

namespace swap {
namespace {

constexpr std::uint32_t kEmsPageBytes = kEmsPageParagraphs * 16;
constexpr std::uint32_t kFilePieceBytes = kFilePieceParagraphs * 16;
constexpr std::uint32_t kFileLastPieceBytes = kFileLastPieceParagraphs * 16;

// A swap file's handle field holds kNoFile while the file is not open, so
// that a release never closes a handle number that another file now has.
constexpr std::uint16_t kNoFile = 0xFFFF;

platform::FileHandle FileOf(SwapControl control) {
  return platform::FileHandle{static_cast<int>(control.Handle())};
}

}  // namespace

bool SwapMedium::Put(Segment segment, std::uint16_t offset, std::uint32_t bytes) {
  return Transfer(segment, offset, bytes, true);
}

bool SwapMedium::Get(Segment segment, std::uint16_t offset, std::uint32_t bytes) {
  return Transfer(segment, offset, bytes, false);
}

bool SwapMedium::Transfer(Segment segment, std::uint16_t offset,
                          std::uint32_t bytes, bool to_medium) {
  bool done = false;
  switch (control_.MediumKind()) {
    case kMediumEms:
      done = TransferEms(machine_.Bytes(segment, offset), bytes, to_medium);
      break;
    case kMediumXms:
      done = TransferXms(segment, offset, bytes, to_medium);
      break;
    case kMediumFile:
      done = TransferFile(machine_.Bytes(segment, offset), bytes, to_medium);
      break;
    default:
      return false;
  }
  if (done) position_ += bytes;
  return done;
}

// The image runs through the logical pages without gaps; each page is
// mapped into physical page 0 before it is filled or read.
bool SwapMedium::TransferEms(std::uint8_t* memory, std::uint32_t bytes,
                             bool to_medium) {
  std::uint32_t at = position_;
  while (bytes > 0) {
    auto page = static_cast<std::uint16_t>(at / kEmsPageBytes);
    auto in_page = static_cast<std::uint16_t>(at % kEmsPageBytes);
    std::uint32_t piece = std::min(bytes, kEmsPageBytes - in_page);
    if (machine_.EmsMap(control_.Handle(), page) != 0) return false;
    std::uint8_t* window = machine_.Bytes(control_.PageFrame(), in_page);
    if (to_medium) {
      std::memcpy(window, memory, piece);
    } else {
      std::memcpy(memory, window, piece);
    }
    memory += piece;
    at += piece;
    bytes -= piece;
  }
  return true;
}

// One move request per transfer, built in the resident part.
bool SwapMedium::TransferXms(Segment segment, std::uint16_t offset,
                             std::uint32_t bytes, bool to_medium) {
  Segment prefix = static_cast<Segment>(control_.ProgramHeader() + 1);
  std::uint8_t* request = machine_.Bytes(prefix, resident::kXmsMove);
  std::uint32_t conventional =
      (static_cast<std::uint32_t>(segment) << 16) | offset;
  Put32(request + 0, bytes);
  if (to_medium) {
    Put16(request + 4, 0);
    Put32(request + 6, conventional);
    Put16(request + 10, control_.Handle());
    Put32(request + 12, position_);
  } else {
    Put16(request + 4, control_.Handle());
    Put32(request + 6, position_);
    Put16(request + 10, 0);
    Put32(request + 12, conventional);
  }
  std::uint8_t error = 0;
  return machine_.XmsMove({resident::kXmsMove, prefix}, &error);
}

// Pieces of 32 KiB; a rest of at most 0x8FF paragraphs goes in one piece.
bool SwapMedium::TransferFile(std::uint8_t* memory, std::uint32_t bytes,
                              bool to_medium) {
  platform::FileHandle file = FileOf(control_);
  while (bytes > 0) {
    std::uint32_t piece = bytes > kFileLastPieceBytes ? kFilePieceBytes : bytes;
    if (to_medium) {
      if (platform::WriteFile(host_, file, memory, piece) != platform::kNoError) {
        return false;
      }
    } else {
      std::size_t got = 0;
      if (platform::ReadFile(host_, file, memory, piece, &got) != platform::kNoError ||
          got != piece) {
        return false;
      }
    }
    memory += piece;
    bytes -= piece;
  }
  return true;
}

bool SwapMedium::OpenForReading() {
  platform::FileHandle file;
  if (platform::OpenFile(host_, control_.FileName(), platform::Access::kRead, &file) !=
      platform::kNoError) {
    return false;
  }
  control_.SetHandle(static_cast<std::uint16_t>(file.handle));
  position_ = 0;
  return true;
}

bool SwapMedium::Finish() {
  position_ = 0;
  if (control_.MediumKind() == kMediumEms) {
    machine_.EmsMap(control_.Handle(), 0xFFFF);
  } else if (control_.MediumKind() == kMediumFile) {
    platform::FileHandle file = FileOf(control_);
    control_.SetHandle(kNoFile);
    return platform::CloseFile(host_, &file) == platform::kNoError;
  }
  return true;
}

void SwapMedium::Release() {
  std::uint8_t error = 0;
  switch (control_.MediumKind()) {
    case kMediumEms:
      machine_.EmsDeallocate(control_.Handle());
      break;
    case kMediumXms:
      machine_.XmsFree(control_.Handle(), &error);
      break;
    case kMediumFile: {
      if (control_.Handle() != kNoFile) {
        platform::FileHandle file = FileOf(control_);
        platform::CloseFile(host_, &file);
        control_.SetHandle(kNoFile);
      }
      platform::DeleteFile(host_, control_.FileName());
      break;
    }
    default:
      break;
  }
}

}  // namespace swap
