// The simulated DOS machine: conventional memory as a byte arena with its
// memory block chain, the program's prefix, program block, environment
// block and heap, the interrupt vector table, the DOS version, and the EMS
// and XMS drivers. The host has none of these; the program's explicit
// allocations and the swapping launcher need them, so they are given here
// exactly as a DOS program meets them. The Host owns the machine: a test
// builds its Host with the configuration it needs; real runs get the
// default one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

class Host;

/// A segment number: the address of a paragraph (16 bytes).
using Segment = std::uint16_t;

inline constexpr std::uint32_t kParagraph = 16;

/// A real-mode far address.
struct FarPointer {
  std::uint16_t offset = 0;
  Segment segment = 0;
  bool operator==(const FarPointer&) const = default;
};

/// The services a test can make fail at a given call (see MachineConfig).
enum class MachineService {
  kAllocate, kResize, kFree,                         // DOS memory
  kEmsStatus, kEmsAllocate, kEmsMap, kEmsDeallocate,  // EMS driver
  kXmsAllocate, kXmsMove, kXmsFree,                   // XMS driver
  kExec,                                              // load and execute
};

/// The owner of a block that belongs to DOS itself.
inline constexpr std::uint16_t kSystemOwner = 0x0008;

/// Where the fixed parts of the prefix lie (offsets from its start).
inline constexpr std::uint16_t kPrefixHandleTable = 0x18;      // 20 bytes
inline constexpr std::uint16_t kPrefixEnvironment = 0x2C;      // segment
inline constexpr std::uint16_t kPrefixHandleCount = 0x32;      // word
inline constexpr std::uint16_t kPrefixHandleTablePtr = 0x34;   // far pointer
inline constexpr std::uint16_t kPrefixCommandTail = 0x80;
inline constexpr std::uint16_t kDefaultHandleCount = 20;
inline constexpr std::uint8_t kClosedHandle = 0xFF;

/// The resident part of a swapped launch: the first 88 paragraphs of the
/// program block, from the start of the prefix, which stay in memory while
/// a child runs.
inline constexpr std::uint16_t kResidentParagraphs = 88;

/// The bytes of the program block that are the program's own data, right
/// after the resident part; the launcher keeps what must travel in the swap
/// image here (the saved bytes of the resident part).
inline constexpr std::uint16_t kProgramDataOffset = kResidentParagraphs * kParagraph;
inline constexpr std::uint16_t kProgramDataBytes = 2048;

/// An EMS page, seen through physical page 0 of the page frame.
inline constexpr std::uint32_t kEmsPageBytes = 16 * 1024;

struct MachineConfig {
  /// Conventional memory in KiB (at most 640).
  std::uint32_t conventional_kb = 640;
  /// DOS version: major and minor (5.0 for real runs).
  std::uint8_t dos_major = 5;
  std::uint8_t dos_minor = 0;
  /// The program heap inside the program block, in bytes.
  std::uint32_t heap_bytes = 384 * 1024;
  /// The list of lists gives the first block of the chain; without it the
  /// walk of the chain has to start at the program block.
  bool list_of_lists = true;

  /// EMS: present, with its version (0x40 = 4.0) and free 16 KiB pages.
  bool ems = false;
  std::uint8_t ems_version = 0x40;
  std::uint16_t ems_pages = 256;

  /// XMS: present, with its free extended memory in KiB.
  bool xms = true;
  std::uint32_t xms_kb = 16 * 1024;

  /// The environment entries ("NAME=value"); unset: the host process's
  /// environment. The block keeps as many as fit in 32 KiB.
  std::optional<std::vector<std::string>> environment;

  /// A service that fails at its `nth` call (1 = the first) with `error`,
  /// once or, with `persistent`, at every later call too.
  struct Fault {
    MachineService service;
    int nth;
    std::uint8_t error;
    bool persistent = false;
  };
  std::vector<Fault> faults;
};

/// What the load-and-execute service hands to the child.
struct ExecRequest {
  std::string program;       // the program path, as given
  std::string command_tail;  // the command tail's text (no count, no CR)
  std::vector<std::string> environment;  // the child's whole environment
};

/// How a child ended, as DOS's get-return-code service gives it:
/// type 0 normal, 1 Ctrl-C, 2 critical error, 3 stayed resident; on the
/// host also 4: ended with its process group after the time limit.
struct ChildReturn {
  std::uint8_t type = 0;
  std::uint8_t code = 0;
};

class DosMachine {
 public:
  /// The machine of `host`, whose program path names the program block
  /// and whose files the handle table and a child reach.
  DosMachine(Host& host, const MachineConfig& config);
  ~DosMachine();
  DosMachine(const DosMachine&) = delete;
  DosMachine& operator=(const DosMachine&) = delete;

  const MachineConfig& config() const;

  // ------------------------------------------------------------ memory

  /// The byte at segment:offset of conventional memory, or of the EMS page
  /// frame (physical page 0 shows the logical page mapped there). Callers
  /// stay within the arena (or the 16 KiB of the mapped page).
  std::uint8_t* Bytes(Segment segment, std::uint16_t offset = 0);
  std::uint8_t* Bytes(FarPointer at) { return Bytes(at.segment, at.offset); }

  /// Little-endian words at segment:offset.
  std::uint16_t Word(Segment segment, std::uint16_t offset);
  void SetWord(Segment segment, std::uint16_t offset, std::uint16_t value);

  /// The size of conventional memory in paragraphs.
  std::uint32_t ConventionalParagraphs() const;

  /// The program's prefix; its block header is the paragraph before it.
  Segment PrefixSegment() const;

  /// The first block header of the chain from DOS's list of lists; 0 when
  /// the machine has no list of lists.
  Segment FirstBlockHeader() const;

  /// DOS memory services, on the data segment of a block (its header + 1).
  /// Results are DOS errors: 7 chain destroyed, 8 not enough memory (with
  /// `*largest` the largest block that could be had), 9 not a block.
  /// Allocation is first fit and takes the block for the prefix's owner;
  /// free blocks next to each other are merged when a search walks them.
  DosError AllocateBlock(std::uint16_t paragraphs, Segment* segment,
                         std::uint16_t* largest);
  DosError ResizeBlock(Segment segment, std::uint16_t paragraphs,
                       std::uint16_t* largest);
  DosError FreeBlock(Segment segment);

  /// The program heap, inside the program block after the program's data:
  /// nullptr when the request cannot be met. Blocks live in the arena, so
  /// the swap image carries them.
  void* HeapAllocate(std::size_t size);
  void HeapFree(void* block);
  std::size_t HeapInUse() const;

  /// The program's data area (kProgramDataBytes at kProgramDataOffset of
  /// the prefix segment).
  std::uint8_t* ProgramData();

  // ------------------------------------------------------------ DOS

  std::uint8_t DosMajor() const;
  std::uint8_t DosMinor() const;

  /// The interrupt vector table at 0000:0000.
  FarPointer GetVector(std::uint8_t number);
  void SetVector(std::uint8_t number, FarPointer handler);

  /// The environment block's entries, in order (what the prefix's
  /// environment segment points to): the first entries of the whole
  /// environment that fit in DOS's 32 KiB.
  std::vector<std::string> EnvironmentEntries();

  /// The whole environment the machine was started with, however large:
  /// what a look-up reads and what a child started with the program's own
  /// environment gets.
  const std::vector<std::string>& WholeEnvironment() const;

  /// Load and execute: runs the child named at `path` (a zero-terminated
  /// text in the arena) with the parameter block at `parameters`
  /// (environment segment, far pointer to the command tail, two far
  /// pointers to file control blocks). Its standard handles are the
  /// program's handles 0 to 2 as they stand. While it runs, the free memory
  /// of the chain is the child's: it is overwritten (or the configured
  /// child uses it). kNoError when the child ran; otherwise the DOS error
  /// that refused it (2, 5, 8, 11; 10 for a given environment block over
  /// 32 KiB; the program's own environment, however large, never refuses).
  /// `whole_tail`, when not empty, is the child's complete argument text:
  /// a DOS command tail holds 127 characters, a host command line more, and
  /// a command line cut there would run another command than the one meant.
  DosError Exec(FarPointer path, FarPointer parameters, std::string_view whole_tail = {});

  /// How the last child ended.
  ChildReturn LastChildReturn() const;

  /// Ends the process at once with `code`, without the exit chain.
  [[noreturn]] void Terminate(int code);

  /// Parses the first file name of `text` into the 16-byte file control
  /// block at `fcb` (leading separators skipped, as DOS's service does);
  /// the number of characters consumed.
  std::size_t ParseFileName(std::string_view text, FarPointer fcb);

  // ------------------------------------------------------------ EMS

  /// The 8 bytes at offset 10 of the segment that vector 67h points to:
  /// "EMMXXXX0" when the driver is installed.
  std::string EmsDeviceName();
  /// Results are EMS status bytes: 0 success.
  std::uint8_t EmsStatus();
  std::uint8_t EmsVersion(std::uint8_t* version);
  std::uint8_t EmsPageFrame(Segment* frame);
  std::uint8_t EmsAllocate(std::uint16_t pages, std::uint16_t* handle);
  /// Maps `logical` (0xFFFF: unmap) of `handle` into physical page 0.
  std::uint8_t EmsMap(std::uint16_t handle, std::uint16_t logical);
  std::uint8_t EmsDeallocate(std::uint16_t handle);

  // ------------------------------------------------------------ XMS

  /// The multiplex interrupt's answer to the installation check (0x80 when
  /// the driver is installed) and the driver's entry point.
  std::uint8_t XmsInstallationCheck();
  FarPointer XmsEntryPoint();
  /// Results: true on success, else `*error` is the XMS error byte.
  bool XmsAllocate(std::uint16_t kb, std::uint16_t* handle, std::uint8_t* error);
  /// Carries out the 16-byte move request at `request` (length, source
  /// handle and offset, destination handle and offset; handle 0 means a
  /// far address in conventional memory).
  bool XmsMove(FarPointer request, std::uint8_t* error);
  bool XmsFree(std::uint16_t handle, std::uint8_t* error);

  // ------------------------------------------------------------ tests

  /// Replaces the child process of Exec with `child`, which runs while the
  /// program is swapped out and may use the machine's free memory (allocate
  /// blocks, overwrite it). Its result is the child's end. What it allocates
  /// is the child's (owner: the child's prefix, as is its environment copy)
  /// and is freed when it ends, unless it ends as type 3 (stayed resident).
  using SimulatedChild = std::function<ChildReturn(DosMachine&, const ExecRequest&)>;
  void SetSimulatedChild(SimulatedChild child);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
