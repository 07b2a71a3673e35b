// Handing over to the child: the image is written, the resident part
// filled with what the stub needs, the standard handles redirected and the
// program's other files hidden from the child; afterwards everything the
// launch changed is put back and the child's end becomes the result.
#include <cstring>

#include "launcher/swap_executor.h"
#include "launcher/swap_medium.h"
#include "platform/host.h"

namespace swap {
namespace {

using platform::DosMachine;
using platform::FarPointer;
using platform::FileHandle;

FarPointer HandleTableAddress(DosMachine& machine) {
  return GetFar(ResidentPart(machine) + platform::kPrefixHandleTablePtr);
}

// What the stub reads while the program's data is gone: the medium's
// record and the program block's descriptor.
void FillResidentRecords(DosMachine& machine) {
  std::uint8_t* resident = ResidentPart(machine);
  SwapControl control = MainSwapControl(machine);
  std::memcpy(resident + resident::kSwapControl, control.bytes(), SwapControl::kBytes);
  BlockHeader program = ReadHeader(machine, control.ProgramHeader());
  BlockDescriptor descriptor{control.ProgramHeader(), program.size,
                             static_cast<std::uint16_t>(kResidentParagraphs + 1),
                             static_cast<std::uint16_t>(program.size - kResidentParagraphs),
                             control.FurtherCount()};
  descriptor.Write(resident + resident::kDescriptor);
  Put32(resident + resident::kExecResult, 0);
}

// The child gets a table of 20 entries in the prefix with only the
// standard handles open.
void HideProgramFiles(DosMachine& machine) {
  std::uint8_t* resident = ResidentPart(machine);
  FarPointer table = HandleTableAddress(machine);
  std::memcpy(resident + resident::kHandleTableCopy, machine.Bytes(table), kHandleTableEntries);
  std::memcpy(resident + resident::kHandleTableSaved, resident + platform::kPrefixHandleCount, 6);
  Put16(resident + platform::kPrefixHandleCount, platform::kDefaultHandleCount);
  FarPointer own{platform::kPrefixHandleTable, machine.PrefixSegment()};
  bool moves_tables = machine.DosMajor() >= 4 ||
                      (machine.DosMajor() == 3 && machine.DosMinor() >= 33);
  if (moves_tables && !(table == own)) {
    PutFar(resident + platform::kPrefixHandleTablePtr, own);
    std::memmove(resident + platform::kPrefixHandleTable, machine.Bytes(table), 5);
  }
  std::memset(resident + platform::kPrefixHandleTable + kFirstHiddenEntry,
              platform::kClosedHandle, kHandleTableEntries - kFirstHiddenEntry);
}

void RestoreHandleTable(DosMachine& machine) {
  std::uint8_t* resident = ResidentPart(machine);
  std::memcpy(resident + platform::kPrefixHandleCount, resident + resident::kHandleTableSaved, 6);
  std::memcpy(machine.Bytes(HandleTableAddress(machine)),
              resident + resident::kHandleTableCopy, kHandleTableEntries);
}

platform::DosError RedirectStandardHandles(platform::Host& host,
                                           const RedirectionTargets& targets) {
  std::uint8_t* duplicates = ResidentPart(host.machine()) + resident::kDuplicates;
  for (int standard = 0; standard < 3; ++standard) Put16(duplicates + 2 * standard, kNoDuplicate);
  const std::uint8_t* wanted[3] = {targets.In, targets.Out, targets.Err};
  for (int standard = 0; standard < 3; ++standard) {
    std::uint16_t slot = kNoDuplicate;
    platform::DosError error =
        RedirectStdHandle(host, wanted[standard], FileHandle{standard}, &slot);
    if (error != platform::kNoError) return error;
    Put16(duplicates + 2 * standard, slot);
  }
  return platform::kNoError;
}

void FillExecBlock(DosMachine& machine, std::string_view program, std::string_view arguments) {
  Segment prefix = machine.PrefixSegment();
  std::uint8_t* resident = ResidentPart(machine);
  resident[resident::kEmptyTail] = 0;
  resident[resident::kEmptyTail + 1] = '\r';
  Put16(resident + resident::kExecBlock, 0);  // the child gets a copy of our environment
  PutFar(resident + resident::kExecBlock + 2, {resident::kCommandTail, prefix});
  PutFar(resident + resident::kExecBlock + 6, {resident::kFcb1, prefix});
  PutFar(resident + resident::kExecBlock + 10, {resident::kFcb2, prefix});
  // Left empty: a host child takes its arguments from its command line,
  // never from file control blocks.
  std::memset(resident + resident::kFcb1, 0, 32);
  std::size_t count = std::min(arguments.size(), kMaxTail);
  resident[resident::kCommandTail] = static_cast<std::uint8_t>(count);
  std::memcpy(resident + resident::kCommandTail + 1, arguments.data(), count);
  resident[resident::kCommandTail + 1 + count] = '\r';
  std::memcpy(resident + resident::kProgramPath, program.data(), program.size());
  resident[resident::kProgramPath + program.size()] = 0;
}

}  // namespace

void PutBackStandardHandles(platform::Host& host) {
  std::uint8_t* duplicates = ResidentPart(host.machine()) + resident::kDuplicates;
  for (int standard = 0; standard < 3; ++standard) {
    std::uint16_t duplicate = Get16(duplicates + 2 * standard);
    if (duplicate == kNoDuplicate) continue;
    FileHandle kept{duplicate};
    platform::ForceDuplicateHandle(host, kept, FileHandle{standard});
    platform::CloseFile(host, &kept);
    Put16(duplicates + 2 * standard, kNoDuplicate);
  }
}

platform::DosError RedirectStdHandle(platform::Host& host, const std::uint8_t* target,
                                     FileHandle standard, std::uint16_t* slot) {
  *slot = kNoDuplicate;
  if (target == nullptr) return platform::kNoError;
  std::string_view text = TargetText(target);
  FileHandle opened;
  platform::DosError error;
  if (standard.handle == 0) {
    error = platform::OpenFile(host, text, platform::Access::kRead, &opened);
  } else if (!text.empty() && text[0] == '>') {
    std::string_view name = text.substr(1);
    error = platform::OpenFile(host, name, platform::Access::kReadWrite, &opened);
    if (error == platform::kNoError) {
      error = platform::SeekFile(host, opened, 0, platform::SeekFrom::kEnd);
    } else {
      error = platform::CreateFile(host, name, &opened);
    }
  } else {
    error = platform::CreateFile(host, text, &opened);
  }
  if (error != platform::kNoError) {
    if (opened.IsOpen()) platform::CloseFile(host, &opened);
    return error;
  }
  FileHandle duplicate;
  error = platform::DuplicateHandle(host, standard, &duplicate);
  if (error == platform::kNoError) {
    error = platform::ForceDuplicateHandle(host, opened, standard);
    if (error != platform::kNoError) platform::CloseFile(host, &duplicate);
  }
  platform::CloseFile(host, &opened);
  if (error != platform::kNoError) return error;
  *slot = static_cast<std::uint16_t>(duplicate.handle);
  return platform::kNoError;
}

LaunchResult RunChild(platform::Host& host, std::string_view program, std::string_view arguments,
                      const RedirectionTargets& targets) {
  DosMachine& machine = host.machine();
  std::uint8_t* resident = ResidentPart(machine);
  std::uint8_t* saved = machine.ProgramData() + data::kSavedResident;
  std::memcpy(saved, resident + kSavedFrom, kSavedBytes);
  if (LaunchResult failed = SwapOut(host)) {
    std::memcpy(resident + kSavedFrom, saved, kSavedBytes);
    return failed;
  }
  FillResidentRecords(machine);
  HideProgramFiles(machine);
  if (platform::DosError error = RedirectStandardHandles(host, targets)) {
    PutBackStandardHandles(host);
    RestoreHandleTable(machine);
    std::memcpy(resident + kSavedFrom, saved, kSavedBytes);
    SwapMedium(host, MainSwapControl(machine)).Release();
    return static_cast<LaunchResult>(launch::kRedirectionRefused + error);
  }
  std::uint8_t* entries = resident + platform::kPrefixHandleTable;
  std::memcpy(resident + resident::kSavedEntries, entries + kFirstHiddenEntry, kSavedEntryCount);
  std::memset(entries + kFirstHiddenEntry, platform::kClosedHandle, kSavedEntryCount);
  FillExecBlock(machine, program, arguments);
  RunResidentStub(host, arguments);

  std::uint16_t exec_error = Get16(resident + resident::kExecResult);
  bool exec_failed = Get16(resident + resident::kExecResult + 2) != 0;
  RestoreHandleTable(machine);
  std::memcpy(resident + kSavedFrom, saved, kSavedBytes);
  if (exec_failed) return static_cast<LaunchResult>(launch::kStartRefused + (exec_error & 0xFF));
  platform::ChildReturn end = machine.LastChildReturn();
  return static_cast<LaunchResult>((end.type << 8) | end.code);
}

}  // namespace swap
