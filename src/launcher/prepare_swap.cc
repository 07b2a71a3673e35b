// Choosing and allocating the swap medium for the whole image: EMS first,
// then XMS, then a swap file whose space is reserved before anything is
// written to it.
#include <cstring>
#include <string>

#include "launcher/program_kind.h"
#include "launcher/swap_executor.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace swap {
namespace {

using platform::DosMachine;

struct ImageMeasure {
  std::uint16_t further = 0;
  Segment first = 0;
  std::uint32_t paragraphs = 0;
};

Segment ChainStart(DosMachine& machine, SwapControl control) {
  Segment first = machine.FirstBlockHeader();
  if (first == 0 || ReadHeader(machine, first).type != 'M') {
    return control.ProgramHeader();
  }
  return first;
}

// Every block owned by the prefix, other than the program block and the
// kept environment block, goes into the image with its descriptor.
ImageMeasure MeasureImage(DosMachine& machine, SwapControl control) {
  Segment prefix = static_cast<Segment>(control.ProgramHeader() + 1);
  ImageMeasure image;
  image.paragraphs = ReadHeader(machine, control.ProgramHeader()).size - kResidentParagraphs;
  std::uint32_t at = ChainStart(machine, control);
  while (at < machine.ConventionalParagraphs()) {
    BlockHeader header = ReadHeader(machine, static_cast<Segment>(at));
    if (header.owner == prefix && at != control.ProgramHeader() &&
        at != control.KeptEnvironment()) {
      if (image.further == 0) image.first = static_cast<Segment>(at);
      ++image.further;
      image.paragraphs += header.size + 2u;
    }
    if (header.type != 'M') break;
    at += header.size + 1u;
  }
  return image;
}

bool PrepareEms(DosMachine& machine, SwapControl control, std::uint32_t paragraphs) {
  if (machine.EmsDeviceName() != "EMMXXXX0" || machine.EmsStatus() != 0) {
    return false;
  }
  std::uint8_t version = 0;
  Segment frame = 0;
  if (machine.EmsVersion(&version) != 0 || version < 0x30 ||
      machine.EmsPageFrame(&frame) != 0) {
    return false;
  }
  auto pages = static_cast<std::uint16_t>((paragraphs + kEmsPageParagraphs - 1) /
                                          kEmsPageParagraphs);
  std::uint16_t handle = 0;
  if (machine.EmsAllocate(pages, &handle) != 0) return false;
  control.SetPageFrame(frame);
  control.SetHandle(handle);
  control.SetMedium(kMediumEms);
  return true;
}

bool PrepareXms(DosMachine& machine, SwapControl control, std::uint32_t paragraphs) {
  if (machine.XmsInstallationCheck() != 0x80) return false;
  control.SetXmsEntry(machine.XmsEntryPoint());
  auto kb = static_cast<std::uint16_t>((paragraphs + 63) / 64);
  std::uint16_t handle = 0;
  std::uint8_t error = 0;
  if (!machine.XmsAllocate(kb, &handle, &error)) return false;
  control.SetHandle(handle);
  control.SetMedium(kMediumXms);
  return true;
}

// Seeks to the image's last byte and writes it, so that a disk too small
// for the image is found before the program gives up its memory.
bool ReserveSpace(platform::Host& host, platform::FileHandle file, std::uint32_t paragraphs) {
  std::int64_t last = static_cast<std::int64_t>(paragraphs) * 16 - 1;
  std::int64_t at = -1;
  if (platform::SeekFile(host, file, last, platform::SeekFrom::kStart, &at) != platform::kNoError ||
      at != last) {
    return false;
  }
  const std::uint8_t byte = 0;
  if (platform::WriteFile(host, file, &byte, 1) != platform::kNoError) return false;
  return platform::SeekFile(host, file, 0, platform::SeekFrom::kStart, &at) == platform::kNoError &&
         at == 0;
}

bool PrepareFile(platform::Host& host, SwapControl control, std::uint32_t paragraphs,
                 std::string_view swap_file, std::uint8_t methods) {
  platform::FileHandle file;
  std::string name;
  platform::DosError created =
      host.machine().DosMajor() >= 3
          ? platform::CreateUniqueFile(host, swap_file, &file, &name)
          : (name = std::string(swap_file), platform::CreateFile(host, name, &file));
  if (created != platform::kNoError) return false;
  // The stub opens the file again by its stored name: a name that does not
  // fit the record would open some other file.
  if (name.size() >= SwapControl::kNameBytes) {
    platform::CloseFile(host, &file);
    platform::DeleteFile(host, name);
    return false;
  }
  control.SetFileName(name);
  control.SetHandle(static_cast<std::uint16_t>(file.handle));
  control.SetMedium(kMediumFile);
  bool remote = false;
  if ((methods & kNoReserveOnNetwork) &&
      platform::IsNetworkDrive(host, file, &remote) == platform::kNoError && remote) {
    return true;
  }
  if (ReserveSpace(host, file, paragraphs)) return true;
  platform::CloseFile(host, &file);
  platform::DeleteFile(host, name);
  control.SetMedium(kMediumNone);
  control.SetHandle(0xFFFF);
  return false;
}

}  // namespace

SwapControl MainSwapControl(DosMachine& machine) {
  return SwapControl(machine.ProgramData() + data::kSwapControl);
}

std::uint32_t ImageParagraphs(DosMachine& machine) {
  return MeasureImage(machine, MainSwapControl(machine)).paragraphs;
}

int PrepareSwap(platform::Host& host, std::uint8_t methods, std::string_view swap_file) {
  DosMachine& machine = host.machine();
  SwapControl control = MainSwapControl(machine);
  std::memset(control.bytes(), 0, SwapControl::kBytes);
  control.SetHandle(0xFFFF);
  Segment prefix = machine.PrefixSegment();
  Segment environment = machine.Word(prefix, platform::kPrefixEnvironment);
  control.SetProgramHeader(static_cast<Segment>(prefix - 1));
  if (environment != 0) {
    control.SetEnvironmentHeader(static_cast<Segment>(environment - 1));
    control.SetKeptEnvironment(static_cast<Segment>(environment - 1));
  }
  ImageMeasure image = MeasureImage(machine, control);
  control.SetFirstFurther(image.first);
  control.SetFurtherCount(image.further);

  if ((methods & kUseEms) && PrepareEms(machine, control, image.paragraphs)) {
    return kMediumEms;
  }
  if ((methods & kUseXms) && PrepareXms(machine, control, image.paragraphs)) {
    return kMediumXms;
  }
  if ((methods & kUseFile) && !swap_file.empty() &&
      PrepareFile(host, control, image.paragraphs, swap_file, methods)) {
    return kMediumFile;
  }
  control.SetMedium(kMediumNone);
  return -1;
}

std::string VersionTwoSwapName(platform::Host& host, std::string_view directory) {
  std::string name = std::string(directory) + "$$AAAAAA.AAA";
  if (name.size() > kMaxProgramPath) name.resize(kMaxProgramPath);
  std::size_t at = name.size() - 1;
  // The count never walks into the directory part.
  std::size_t first = directory.size() < name.size() ? directory.size() : 0;
  while (IsPlainFile(host, name)) {
    if (static_cast<unsigned char>(name[at]) >= 'Z') {
      if (at == first) break;
      --at;
      if (name[at] == '.' && at > first) --at;
    }
    name[at] = static_cast<char>(name[at] + 1);
  }
  return name;
}

}  // namespace swap
