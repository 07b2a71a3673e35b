// Load and execute. As DOS's loader does, the child gets a copy of the
// environment and a prefix of its own from free memory, the rest of free
// memory is the child's while it runs, and the blocks it holds go back when
// it ends, unless it stays resident.
#include <algorithm>
#include <cstring>

#include "platform/host.h"
#include "platform/host_child.h"
#include "platform/internal.h"
#include "platform/machine_state.h"

namespace platform {
namespace {

constexpr DosError kBadEnvironment = 10;
using machine::kEnvironmentLimit;
constexpr std::size_t kPathLimit = 128;
constexpr std::uint8_t kStayedResident = 3;
constexpr std::uint8_t kTimeLimitEnd = 4;

bool Readable(DosMachine& m, FarPointer at, std::uint32_t length) {
  std::uint32_t linear = at.segment * kParagraph + at.offset;
  std::uint32_t size = m.ConventionalParagraphs() * kParagraph;
  return linear <= size && length <= size - linear;
}

FarPointer FarAt(DosMachine& m, FarPointer block, std::uint16_t at) {
  auto offset = static_cast<std::uint16_t>(block.offset + at);
  return {m.Word(block.segment, offset),
          m.Word(block.segment, static_cast<std::uint16_t>(offset + 2))};
}

std::string ReadPath(DosMachine& m, FarPointer at) {
  std::string path;
  while (path.size() < kPathLimit && Readable(m, at, 1) && *m.Bytes(at) != 0) {
    path += static_cast<char>(*m.Bytes(at));
    ++at.offset;
  }
  return path;
}

// The tail's text: a count byte, then that many characters.
std::string ReadTail(DosMachine& m, FarPointer at) {
  if (!Readable(m, at, 1)) return {};
  std::uint32_t count = *m.Bytes(at);
  if (!Readable(m, at, 1 + count)) return {};
  const std::uint8_t* text = m.Bytes(at.segment, static_cast<std::uint16_t>(at.offset + 1));
  return std::string(reinterpret_cast<const char*>(text), count);
}

void CopyBytes(DosMachine& m, FarPointer from, Segment to, std::uint16_t offset,
               std::uint32_t length) {
  if (Readable(m, from, length)) std::memcpy(m.Bytes(to, offset), m.Bytes(from), length);
}

// The child's prefix: what a program finds in its own, from the parent's
// handles to the command tail.
void FillChildPrefix(DosMachine& m, Segment child, Segment parent, Segment environment,
                     FarPointer parameters) {
  std::memset(m.Bytes(child), 0, kPrefixParagraphs * kParagraph);
  m.SetWord(child, 2, static_cast<std::uint16_t>(child + kPrefixParagraphs));
  m.SetWord(child, 0x16, parent);
  std::memcpy(m.Bytes(child, kPrefixHandleTable), m.Bytes(parent, kPrefixHandleTable),
              kDefaultHandleCount);
  m.SetWord(child, kPrefixEnvironment, environment);
  m.SetWord(child, kPrefixHandleCount, kDefaultHandleCount);
  m.SetWord(child, kPrefixHandleTablePtr, kPrefixHandleTable);
  m.SetWord(child, kPrefixHandleTablePtr + 2, child);
  CopyBytes(m, FarAt(m, parameters, 6), child, 0x5C, 16);
  CopyBytes(m, FarAt(m, parameters, 10), child, 0x6C, 16);
  FarPointer tail = FarAt(m, parameters, 2);
  // The prefix holds 126 characters and the carriage return.
  std::string text = ReadTail(m, tail).substr(0, 126);
  m.Bytes(child, kPrefixCommandTail)[0] = static_cast<std::uint8_t>(text.size());
  std::memcpy(m.Bytes(child, kPrefixCommandTail + 1), text.data(), text.size());
  m.Bytes(child, static_cast<std::uint16_t>(kPrefixCommandTail + 1 + text.size()))[0] = '\r';
}

// Takes the child's environment block and prefix from free memory; both
// belong to the child, whose prefix segment is `*child`.
DosError LoadChild(DosMachine& m, const std::vector<std::string>& environment,
                   const std::string& program, FarPointer parameters, Segment* child) {
  std::vector<std::uint8_t> block = machine::EnvironmentBlock(environment, program, m.DosMajor());
  if (block.size() > kEnvironmentLimit) return kBadEnvironment;
  auto paragraphs = static_cast<std::uint16_t>(std::max<std::size_t>(1, (block.size() + 15) / 16));
  Segment env = 0;
  std::uint16_t largest = 0;
  if (DosError error = machine::Allocate(m, kSystemOwner, paragraphs, &env, &largest)) return error;
  if (DosError error = machine::Allocate(m, kSystemOwner, kPrefixParagraphs, child, &largest)) {
    m.SetWord(static_cast<Segment>(env - 1), 1, 0);
    return error;
  }
  m.SetWord(static_cast<Segment>(env - 1), 1, *child);
  m.SetWord(static_cast<Segment>(*child - 1), 1, *child);
  machine::Store(m, env, block);
  FillChildPrefix(m, *child, m.PrefixSegment(), env, parameters);
  return kNoError;
}

// Runs the request as a host process with the program's standard handles.
DosError RunRealChild(Host& host, const ExecRequest& request, const int standard[3],
                      ChildReturn* end) {
  HostChildRequest child;
  child.program = request.program;
  child.command_tail = request.command_tail;
  child.environment = request.environment;
  std::copy(standard, standard + 3, child.standard);
  HostChildEnd result = RunHostChild(host, child);
  switch (result.kind) {
    case HostChildEnd::Kind::kExited:
      *end = {0, static_cast<std::uint8_t>(result.code & 0xFF)};
      return kNoError;
    case HostChildEnd::Kind::kInterrupted:
      *end = {1, 0};
      return kNoError;
    case HostChildEnd::Kind::kSignalled:
    case HostChildEnd::Kind::kStopped:
      *end = {2, static_cast<std::uint8_t>(result.code & 0xFF)};
      return kNoError;
    case HostChildEnd::Kind::kTimedOut:
      *end = {kTimeLimitEnd, static_cast<std::uint8_t>(result.code & 0xFF)};
      return kNoError;
    case HostChildEnd::Kind::kNotStarted:
      break;
  }
  return result.code;
}

}  // namespace

DosError DosMachine::Exec(FarPointer path, FarPointer parameters, std::string_view whole_tail) {
  State& s = *state_;
  if (std::uint8_t error = s.Fault(MachineService::kExec)) return error;
  ExecRequest request;
  request.program = ReadPath(*this, path);
  request.command_tail = ReadTail(*this, FarAt(*this, parameters, 2));
  if (!whole_tail.empty()) request.command_tail = std::string(whole_tail);
  Segment env_segment = Word(parameters.segment, parameters.offset);
  // The program's own environment: its block is the part that fits in
  // 32 KiB, the host child gets all of it, so no size stops a child.
  const bool own_environment = env_segment == 0;
  std::vector<std::string> environment =
      own_environment ? machine::EntriesThatFit(s.environment, request.program, DosMajor())
                      : machine::ReadEnvironment(*this, env_segment);

  Segment child = 0;
  if (DosError error = LoadChild(*this, environment, request.program, parameters, &child)) {
    return error;
  }
  request.environment = own_environment
                            ? s.environment
                            : machine::ReadEnvironment(*this, Word(child, kPrefixEnvironment));
  Host& host = *s.host;
  const int standard[3] = {internal::HostDescriptor(host, 0), internal::HostDescriptor(host, 1),
                           internal::HostDescriptor(host, 2)};
  machine::FillFreeBlocks(*this);

  const Segment parent = s.owner;
  s.owner = child;
  ChildReturn end;
  DosError refused = kNoError;
  const std::int64_t started = internal::ChildStartClock();
  if (s.child) {
    end = s.child(*this, request);
  } else {
    refused = RunRealChild(host, request, standard, &end);
  }
  s.owner = parent;
  // The child may have changed any directory the program knows.
  host.names().AfterChild(started);
  if (refused != kNoError || end.type != kStayedResident) machine::FreeOwnedBy(*this, child);
  if (refused != kNoError) return refused;
  s.last_child = end;
  return kNoError;
}

}  // namespace platform
