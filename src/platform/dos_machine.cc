// The simulated DOS machine: its layout at start-up (vectors, the system
// block with the drivers' headers, the environment block, the program block
// with prefix, data and heap, the free rest), addressing, vectors, the
// fault hook, and the machine a test puts in place through testing.h.
#include "platform/dos_machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"
#include "platform/internal.h"
#include "platform/machine_state.h"

namespace platform {
namespace {

// Rounds up, so a partly used paragraph counts whole: 17 bytes give 2, 16 give 1, 0 gives 0. The
// count is narrowed to 16 bits, which PlanLayout has to allow for.
std::uint16_t Paragraphs(std::size_t bytes) {
  return static_cast<std::uint16_t>((bytes + kParagraph - 1) / kParagraph);
}

// `size` counts the paragraphs after the header, so the next header lies at header + 1 + size.
// Only the first five bytes are written; a name at offset 8 is left as it was.
void SetHeader(DosMachine& m, Segment header, std::uint8_t type,
               std::uint16_t owner, std::uint16_t size) {
  *m.Bytes(header, 0) = type;
  m.SetWord(header, 1, owner);
  m.SetWord(header, 3, size);
}

// DOS 4 and later name a program's block after its file, without extension.
void SetBlockName(DosMachine& m, Segment header, const std::string& path) {
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // leaf.
  std::string leaf = path.substr(path.find_last_of(kPathSeparator) + 1);
  leaf = leaf.substr(0, std::min<std::size_t>(leaf.find('.'), 8));
  std::uint8_t* name = m.Bytes(header, 8);
  // Names shorter than eight characters end in zeros; one of exactly eight has no terminator.
  std::memset(name, 0, 8);
  for (std::size_t i = 0; i < leaf.size(); ++i) {
    char c = leaf[i];
    name[i] = static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
}

// Nothing on this machine executes, so no vector and no driver entry holds
// code: the launcher reads vector 67h, the device name it points to and the
// XMS entry's address, and the services are DosMachine's own methods.
void InstallDrivers(DosMachine& m, const MachineConfig& config) {
  // Without EMS, vector 67h keeps the zeros the arena was filled with, so it points to no driver
  // header.
  if (config.ems) {
    // A character device header whose name the launcher looks for.
    m.SetWord(kDriverSegment, 0, 0xFFFF);
    m.SetWord(kDriverSegment, 2, 0xFFFF);
    m.SetWord(kDriverSegment, 4, 0xC000);
    m.SetWord(kDriverSegment, 6, kEmsInterruptEntry);
    m.SetWord(kDriverSegment, 8, kEmsInterruptEntry);
    std::memcpy(m.Bytes(kDriverSegment, 10), "EMMXXXX0", 8);
    // The vector's segment is what leads to the name: a look-up ignores the offset and reads
    // offset 10 of that segment.
    m.SetVector(0x67, {kEmsInterruptEntry, kDriverSegment});
  }
}

void FillPrefix(DosMachine& m, Segment prefix, Segment environment,
                std::uint16_t block_paragraphs) {
  m.Bytes(prefix, 0)[0] = 0xCD;  // INT 20h, as every prefix begins
  m.Bytes(prefix, 0)[1] = 0x20;
  // The first segment past the program block, which must agree with the size in the block's
  // header.
  m.SetWord(prefix, 2, static_cast<std::uint16_t>(prefix + block_paragraphs));
  internal::StartHandleTable({m.Bytes(prefix, kPrefixHandleTable), kDefaultHandleCount});
  m.SetWord(prefix, kPrefixEnvironment, environment);
  m.SetWord(prefix, kPrefixHandleCount, kDefaultHandleCount);
  // A far pointer is stored offset first, then segment; this one leads back to the table inside
  // the prefix itself.
  m.SetWord(prefix, kPrefixHandleTablePtr, kPrefixHandleTable);
  m.SetWord(prefix, kPrefixHandleTablePtr + 2, prefix);
  // An empty command tail: a count of 0, then the carriage return that ends it.
  m.Bytes(prefix, kPrefixCommandTail)[0] = 0;
  m.Bytes(prefix, kPrefixCommandTail)[1] = '\r';
}

[[noreturn]] void LayoutDoesNotFit(const MachineConfig& config) {
  std::fprintf(stderr, "DosMachine: %u KiB of memory cannot hold a heap of %u bytes\n",
               static_cast<unsigned>(config.conventional_kb),
               static_cast<unsigned>(config.heap_bytes));
  std::abort();
}

// Where the blocks of the start-up chain lie, in paragraphs.
struct Layout {
  Segment env_header = 0;
  std::uint16_t env_paragraphs = 0;
  // Kept in 32 bits, like `end`, so that a layout too large for memory can be compared with the
  // total before anything is narrowed to a segment.
  std::uint32_t program_header = 0;
  std::uint16_t program_paragraphs = 0;
  std::uint32_t heap_paragraphs = 0;  // with the heap's first block header
  std::uint32_t end = 0;              // the paragraph after the program block
};

Layout PlanLayout(const MachineConfig& config, std::size_t environment_bytes,
                  std::uint32_t total) {
  Layout l;
  l.env_header = kFirstHeader + 1 + kSystemParagraphs;
  l.env_paragraphs = std::max<std::uint16_t>(1, Paragraphs(environment_bytes));
  l.heap_paragraphs = Paragraphs(config.heap_bytes) + 1u;
  // With the default 384 KiB heap this is 88 + 128 + 24577 = 24793 paragraphs, the last term being
  // 24576 for the heap and 1 for its first block header.
  std::uint32_t block = kResidentParagraphs + kProgramDataBytes / kParagraph + l.heap_paragraphs;
  l.program_header = l.env_header + 1u + l.env_paragraphs;
  l.end = l.program_header + 1u + block;
  // An end equal to `total` is allowed and leaves no free block. The environment needs its own
  // test because its paragraph count has already been narrowed: an oversized one could wrap to a
  // small count and seem to fit.
  if (l.end > total || environment_bytes > 0xFFFF * kParagraph) LayoutDoesNotFit(config);
  l.program_paragraphs = static_cast<std::uint16_t>(block);
  return l;
}

// The system block, the environment block, the program block and, when
// memory is left, the free "Z" block.
void BuildChain(DosMachine& m, const Layout& l, const std::vector<std::uint8_t>& environment,
                const std::string& program) {
  // Reads the prefix segment from the machine's state, so the constructor must have set it before
  // this call.
  const Segment prefix = m.PrefixSegment();
  m.SetWord(kListOfLists, 0, kFirstHeader);
  SetHeader(m, kFirstHeader, kMiddleBlock, kSystemOwner, kSystemParagraphs);
  if (m.DosMajor() >= 4) std::memcpy(m.Bytes(kFirstHeader, 8), "SD", 2);
  SetHeader(m, l.env_header, kMiddleBlock, prefix, l.env_paragraphs);
  machine::Store(m, static_cast<Segment>(l.env_header + 1), environment);
  const auto program_header = static_cast<Segment>(l.program_header);
  // Exactly one block may carry the last-block mark: the free rest if there is one, otherwise the
  // program block.
  const bool rest = l.end < m.ConventionalParagraphs();
  SetHeader(m, program_header, rest ? kMiddleBlock : kLastBlock, prefix, l.program_paragraphs);
  if (m.DosMajor() >= 4) SetBlockName(m, program_header, program);
  if (rest) {
    // Owner 0 marks the block free. Its own header takes one paragraph of the rest, so a rest of a
    // single paragraph becomes a free block of size 0.
    SetHeader(m, static_cast<Segment>(l.end), kLastBlock, 0,
              static_cast<std::uint16_t>(m.ConventionalParagraphs() - l.end - 1));
  }
}

}  // namespace

// Counts the call whether or not a fault is configured, so `nth` refers to all calls of that
// service since the machine was built. With nth 3, calls 1 and 2 pass and call 3 fails; call 4
// fails too only if the fault is persistent. The first entry that matches decides, and 0 means no
// fault.
std::uint8_t DosMachine::State::Fault(MachineService service) {
  int call = ++calls[static_cast<std::size_t>(service)];
  for (const MachineConfig::Fault& fault : config.faults) {
    if (fault.service != service) continue;
    if (call == fault.nth || (fault.persistent && call > fault.nth)) return fault.error;
  }
  return 0;
}

DosMachine::DosMachine(Host& host, const MachineConfig& config)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.host = &host;
  s.config = config;
  s.config.conventional_kb = std::min<std::uint32_t>(config.conventional_kb, 640);
  // Must come before InstallDrivers and the layout steps, which write into the arena through Bytes
  // and SetWord.
  s.arena.assign(s.config.conventional_kb * 1024, 0);
  // Sized by the last enumerator, so a service added to MachineService after kExec would index
  // past the end unless this changes too.
  s.calls.assign(static_cast<std::size_t>(MachineService::kExec) + 1, 0);
  s.ems_handles.resize(64);
  s.ems_free_pages = config.ems_pages;
  s.xms_blocks.resize(32);
  s.xms_free_kb = config.xms_kb;

  InstallDrivers(*this, s.config);
  const std::string& program = host.process().program_path;
  // The whole list is kept for WholeEnvironment; the block built next holds just the entries that
  // fit.
  s.environment = config.environment ? *config.environment : internal::HostEnvironment();
  std::vector<std::uint8_t> environment = machine::EnvironmentBlock(
      machine::EntriesThatFit(s.environment, program, config.dos_major), program,
      config.dos_major);
  Layout layout = PlanLayout(s.config, environment.size(), ConventionalParagraphs());
  s.prefix = static_cast<Segment>(layout.program_header + 1);
  s.owner = s.prefix;
  BuildChain(*this, layout, environment, program);
  FillPrefix(*this, s.prefix, static_cast<Segment>(layout.env_header + 1),
             layout.program_paragraphs);

  // Linear arena offsets, not segments. The heap begins 88 + 128 = 216 paragraphs after the
  // prefix, and heap_end is exclusive and coincides with the end of the program block.
  s.heap_start = (s.prefix + kResidentParagraphs + kProgramDataBytes / kParagraph) * kParagraph;
  s.heap_end = s.heap_start + layout.heap_paragraphs * kParagraph;
  s.arena[s.heap_start] = kHeapFree;  // the heap starts as one free block
  // The free block's size in paragraphs, without its own header: 24576 for the default heap.
  Write32(&s.arena[s.heap_start + 4], layout.heap_paragraphs - 1);
}

DosMachine::~DosMachine() = default;

const MachineConfig& DosMachine::config() const { return state_->config; }

// The page frame is tested before the arena's bounds, since it is backed by separate storage. With
// nothing mapped, accesses land in a scratch page. Only the first byte is checked, and the pointer
// stays with the page mapped at the time, so fetch it again after a new mapping.
std::uint8_t* DosMachine::Bytes(Segment segment, std::uint16_t offset) {
  State& s = *state_;
  std::uint32_t linear = segment * kParagraph + offset;
  std::uint32_t frame = kEmsFrame * kParagraph;
  if (linear >= frame && linear < frame + kEmsPageBytes) {
    if (s.mapped_handle < 0) return &s.unmapped_page[linear - frame];
    State::EmsHandle& handle = s.ems_handles[static_cast<std::size_t>(s.mapped_handle)];
    return &handle.bytes[s.mapped_page * kEmsPageBytes + (linear - frame)];
  }
  if (linear >= s.arena.size()) {
    std::fprintf(stderr, "DosMachine: %04X:%04X lies outside memory\n", segment, offset);
    std::abort();
  }
  return &s.arena[linear];
}

// Each byte is located on its own, so a word may straddle the edge of the page frame, where the
// two bytes lie in different buffers. An offset of 0xFFFF carries on to the next linear address
// instead of wrapping within the segment.
std::uint16_t DosMachine::Word(Segment segment, std::uint16_t offset) {
  std::uint32_t linear = segment * kParagraph + offset;
  auto low = *Bytes(static_cast<Segment>(linear >> 4), static_cast<std::uint16_t>(linear & 15));
  ++linear;
  auto high = *Bytes(static_cast<Segment>(linear >> 4), static_cast<std::uint16_t>(linear & 15));
  return static_cast<std::uint16_t>(low | high << 8);
}

void DosMachine::SetWord(Segment segment, std::uint16_t offset, std::uint16_t value) {
  std::uint32_t linear = segment * kParagraph + offset;
  *Bytes(static_cast<Segment>(linear >> 4), static_cast<std::uint16_t>(linear & 15)) =
      static_cast<std::uint8_t>(value);
  ++linear;
  *Bytes(static_cast<Segment>(linear >> 4), static_cast<std::uint16_t>(linear & 15)) =
      static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t DosMachine::ConventionalParagraphs() const {
  return static_cast<std::uint32_t>(state_->arena.size() / kParagraph);
}

Segment DosMachine::PrefixSegment() const { return state_->prefix; }

// The word is written by BuildChain in any case; the configuration only decides whether it is
// shown.
Segment DosMachine::FirstBlockHeader() const {
  if (!state_->config.list_of_lists) return 0;
  const std::uint8_t* word = &state_->arena[kListOfLists * kParagraph];
  return static_cast<Segment>(word[0] | word[1] << 8);
}

std::uint8_t* DosMachine::ProgramData() { return Bytes(state_->prefix, kProgramDataOffset); }

std::uint8_t DosMachine::DosMajor() const { return state_->config.dos_major; }
std::uint8_t DosMachine::DosMinor() const { return state_->config.dos_minor; }

// Each vector takes four bytes, offset word first: vector 67h lies at 0x19C, its segment at 0x19E.
FarPointer DosMachine::GetVector(std::uint8_t number) {
  auto at = static_cast<std::uint16_t>(number * 4);
  return {Word(0, at), Word(0, static_cast<std::uint16_t>(at + 2))};
}

void DosMachine::SetVector(std::uint8_t number, FarPointer handler) {
  auto at = static_cast<std::uint16_t>(number * 4);
  SetWord(0, at, handler.offset);
  SetWord(0, static_cast<std::uint16_t>(at + 2), handler.segment);
}

// Follows the prefix's environment word at each call, so a changed segment there is honoured; 0
// means no environment block and gives an empty list.
std::vector<std::string> DosMachine::EnvironmentEntries() {
  Segment environment = Word(state_->prefix, kPrefixEnvironment);
  if (environment == 0) return {};
  return machine::ReadEnvironment(*this, environment);
}

const std::vector<std::string>& DosMachine::WholeEnvironment() const {
  return state_->environment;
}

ChildReturn DosMachine::LastChildReturn() const { return state_->last_child; }

// _Exit runs neither atexit handlers nor destructors, so anything that relies on them must be done
// beforehand.
void DosMachine::Terminate(int code) { std::_Exit(code); }

void DosMachine::SetSimulatedChild(SimulatedChild child) { state_->child = std::move(child); }

namespace testing {

void InstallMachine(Host& host, const MachineConfig& config) { host.ReplaceMachine(config); }

// The environment block is laid out in the constructor and its size shifts the blocks after it,
// hence a new machine instead of a change in place.
void SetEnvironment(Host& host, std::vector<std::string> entries) {
  MachineConfig config = host.MachineConfigWithEnvironment();
  config.environment = std::move(entries);
  host.ReplaceMachine(config);
}

// The new size goes through PlanLayout again, so a heap that conventional memory cannot hold
// aborts the process.
void SetHeapLimit(Host& host, std::size_t bytes) {
  MachineConfig config = host.MachineConfigWithEnvironment();
  config.heap_bytes = static_cast<std::uint32_t>(bytes);
  host.ReplaceMachine(config);
}

}  // namespace testing
}  // namespace platform
