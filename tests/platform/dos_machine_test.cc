// The simulated machine's memory: the layout a program starts in, DOS's
// memory services on the block chain, the program heap, the environment
// block and its look-up, and the parse-file-name service.
#include <cstring>
#include <string>

#include "machine_fixture.h"

namespace {

using namespace std::string_literals;
using platform::DosMachine;
using platform::MachineConfig;
using platform::MachineService;
using platform::Segment;

constexpr std::uint16_t kDataParagraphs = platform::kProgramDataBytes / 16;

TEST_F(MachineTest, ProgramStartsInTheLayoutDosGivesIt) {
  MachineConfig config;
  config.environment = std::vector<std::string>{"PATH=/bin", "COMSPEC=/bin/sh"};
  DosMachine& m = Install(config, "/opt/talvorn/talvorn");

  std::vector<Segment> headers = Headers(m);
  ASSERT_EQ(headers.size(), 4u);
  const Segment prefix = m.PrefixSegment();
  EXPECT_EQ(At(m, headers[0]), (Block{'M', platform::kSystemOwner, At(m, headers[0]).size}));
  // The environment block, sized to its contents.
  const std::string environment = "PATH=/bin\0COMSPEC=/bin/sh\0\0\1\0/opt/talvorn/talvorn\0"s;
  const auto env_paragraphs = static_cast<std::uint16_t>((environment.size() + 15) / 16);
  EXPECT_EQ(At(m, headers[1]), (Block{'M', prefix, env_paragraphs}));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Bytes(headers[1] + 1)), environment.size()),
            environment);
  EXPECT_EQ(m.EnvironmentEntries(), *config.environment);
  // The program block: resident part, data, and the heap with its first
  // block header.
  const auto heap_paragraphs = static_cast<std::uint16_t>(384 * 1024 / 16 + 1);
  EXPECT_EQ(headers[2], prefix - 1);
  const auto program_paragraphs = std::uint16_t(88 + kDataParagraphs + heap_paragraphs);
  EXPECT_EQ(At(m, headers[2]), (Block{'M', prefix, program_paragraphs}));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Bytes(headers[2], 8)), 8), "TALVORN\0"s);
  EXPECT_EQ(At(m, headers[3]).type, 'Z');
  EXPECT_EQ(At(m, headers[3]).owner, 0);
  EXPECT_EQ(headers[3] + 1u + At(m, headers[3]).size, m.ConventionalParagraphs());
  EXPECT_EQ(m.ConventionalParagraphs(), 0xA000u);

  // The prefix's fields.
  EXPECT_EQ(m.Word(prefix, 0), 0x20CD);
  const std::uint8_t* table = m.Bytes(prefix, platform::kPrefixHandleTable);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(table), 20),
            "\0\1\2\3\4"s + std::string(15, '\xFF'));
  EXPECT_EQ(m.Word(prefix, platform::kPrefixEnvironment), headers[1] + 1);
  EXPECT_EQ(m.Word(prefix, platform::kPrefixHandleCount), 20);
  EXPECT_EQ(m.Word(prefix, platform::kPrefixHandleTablePtr), platform::kPrefixHandleTable);
  EXPECT_EQ(m.Word(prefix, platform::kPrefixHandleTablePtr + 2), prefix);
  EXPECT_EQ(m.Word(prefix, platform::kPrefixCommandTail), 0x0D00);
  EXPECT_EQ(m.ProgramData(), m.Bytes(prefix, platform::kProgramDataOffset));

  EXPECT_EQ(m.DosMajor(), 5);
  EXPECT_EQ(m.DosMinor(), 0);
  EXPECT_EQ(m.XmsInstallationCheck(), 0x80);
  EXPECT_NE(m.EmsDeviceName(), "EMMXXXX0");
  m.SetVector(0x24, {0x1234, 0x5678});
  EXPECT_EQ(m.GetVector(0x24), (platform::FarPointer{0x1234, 0x5678}));
  EXPECT_EQ(m.Word(0, 0x24 * 4 + 2), 0x5678);
}

TEST_F(MachineTest, OlderDosAndNoListOfListsChangeTheirParts) {
  MachineConfig config = SmallConfig();
  config.dos_major = 2;
  config.environment = std::vector<std::string>{"A=1"};
  config.list_of_lists = false;
  DosMachine& m = Install(config, "/opt/talvorn/talvorn");
  EXPECT_EQ(m.FirstBlockHeader(), 0);
  // DOS 2 ends the environment block at its empty entry: no program path.
  Segment environment = m.Word(m.PrefixSegment(), platform::kPrefixEnvironment);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Bytes(environment)), 5), "A=1\0\0"s);
  EXPECT_EQ(m.Word(environment - 1, 3), 1);
}

TEST_F(MachineTest, AllocationIsFirstFitAndSplitsTheBlockItTakes) {
  DosMachine& m = Install(SmallConfig());
  const std::uint16_t p = m.PrefixSegment();
  const Segment start = FirstAfterProgram(m);
  const std::uint16_t rest = At(m, start).size;
  Segment a = 0, b = 0, c = 0, d = 0;
  ASSERT_EQ(m.AllocateBlock(16, &a, nullptr), 0);
  ASSERT_EQ(m.AllocateBlock(32, &b, nullptr), 0);
  ASSERT_EQ(m.AllocateBlock(16, &c, nullptr), 0);
  EXPECT_EQ(a, start + 1);
  EXPECT_EQ(b, a + 17);
  EXPECT_EQ(c, b + 33);
  EXPECT_EQ(AfterProgram(m), (std::vector<Block>{
      {'M', p, 16}, {'M', p, 32}, {'M', p, 16}, {'Z', 0, std::uint16_t(rest - 67)}}));

  // A free gives the block back without merging; the next allocation that
  // fits takes it and splits off the rest.
  ASSERT_EQ(m.FreeBlock(b), 0);
  EXPECT_EQ(AfterProgram(m)[1], (Block{'M', 0, 32}));
  ASSERT_EQ(m.AllocateBlock(10, &d, nullptr), 0);
  EXPECT_EQ(d, b);
  EXPECT_EQ(AfterProgram(m), (std::vector<Block>{
      {'M', p, 16}, {'M', p, 10}, {'M', 0, 21}, {'M', p, 16}, {'Z', 0, std::uint16_t(rest - 67)}}));
}

TEST_F(MachineTest, FreeNeighboursMergeWhenASearchPassesThem) {
  DosMachine& m = Install(SmallConfig());
  const std::uint16_t p = m.PrefixSegment();
  const std::uint16_t rest = At(m, FirstAfterProgram(m)).size;
  Segment a = 0, b = 0, c = 0, e = 0;
  m.AllocateBlock(16, &a, nullptr);
  m.AllocateBlock(16, &b, nullptr);
  m.AllocateBlock(16, &c, nullptr);
  m.FreeBlock(a);
  m.FreeBlock(b);
  EXPECT_EQ(AfterProgram(m).size(), 4u);
  ASSERT_EQ(m.AllocateBlock(20, &e, nullptr), 0);
  EXPECT_EQ(e, a);
  const auto z = std::uint16_t(rest - 51);
  EXPECT_EQ(AfterProgram(m),
            (std::vector<Block>{{'M', p, 20}, {'M', 0, 12}, {'M', p, 16}, {'Z', 0, z}}));

  // Too big a request merges what it passes and reports the largest.
  m.FreeBlock(c);
  std::uint16_t largest = 0;
  EXPECT_EQ(m.AllocateBlock(0xFFFF, &e, &largest), platform::kNotEnoughMemory);
  EXPECT_EQ(largest, 12 + 1 + 16 + 1 + z);
  EXPECT_EQ(AfterProgram(m), (std::vector<Block>{{'M', p, 20}, {'Z', 0, largest}}));

  // The largest fits exactly and leaves nothing free.
  ASSERT_EQ(m.AllocateBlock(largest, &e, nullptr), 0);
  EXPECT_EQ(AfterProgram(m).back(), (Block{'Z', p, largest}));
  EXPECT_EQ(m.AllocateBlock(1, &e, &largest), platform::kNotEnoughMemory);
  EXPECT_EQ(largest, 0);
}

TEST_F(MachineTest, ResizeShrinksGrowsAndRefusesWithoutChangingTheBlock) {
  DosMachine& m = Install(SmallConfig());
  const std::uint16_t p = m.PrefixSegment();
  const std::uint16_t rest = At(m, FirstAfterProgram(m)).size;
  Segment a = 0, b = 0;
  m.AllocateBlock(32, &a, nullptr);
  m.AllocateBlock(16, &b, nullptr);
  const auto z = std::uint16_t(rest - 50);
  ASSERT_EQ(m.ResizeBlock(a, 8, nullptr), 0);
  EXPECT_EQ(AfterProgram(m),
            (std::vector<Block>{{'M', p, 8}, {'M', 0, 23}, {'M', p, 16}, {'Z', 0, z}}));

  std::uint16_t largest = 0;
  EXPECT_EQ(m.ResizeBlock(a, 33, &largest), platform::kNotEnoughMemory);
  EXPECT_EQ(largest, 32);
  EXPECT_EQ(AfterProgram(m)[0], (Block{'M', p, 8}));
  ASSERT_EQ(m.ResizeBlock(a, 32, nullptr), 0);
  EXPECT_EQ(AfterProgram(m), (std::vector<Block>{{'M', p, 32}, {'M', p, 16}, {'Z', 0, z}}));

  // Growing takes the following free blocks, merged, and leaves the rest
  // free with the last one's type.
  m.FreeBlock(b);
  ASSERT_EQ(m.ResizeBlock(a, 40, nullptr), 0);
  EXPECT_EQ(AfterProgram(m),
            (std::vector<Block>{{'M', p, 40}, {'Z', 0, std::uint16_t(rest - 41)}}));

  // The program block gives its memory away and takes it back.
  const std::uint16_t size = m.Word(p - 1, 3);
  ASSERT_EQ(m.ResizeBlock(p, 88, nullptr), 0);
  EXPECT_EQ(At(m, p + 88), (Block{'M', 0, std::uint16_t(size - 89)}));
  ASSERT_EQ(m.ResizeBlock(p, size, nullptr), 0);
  EXPECT_EQ(At(m, p - 1), (Block{'M', p, size}));
}

TEST_F(MachineTest, WrongSegmentGives9AndDamagedChainGives7) {
  DosMachine& m = Install(SmallConfig());
  const Segment p = m.PrefixSegment();
  std::uint16_t largest = 0;
  EXPECT_EQ(m.ResizeBlock(p + 1, 8, &largest), 9);
  EXPECT_EQ(m.FreeBlock(p + 1), 9);
  EXPECT_EQ(m.FreeBlock(0), 9);

  Segment a = 0, b = 0, unused = 0;
  m.AllocateBlock(16, &a, nullptr);
  m.AllocateBlock(16, &b, nullptr);
  *m.Bytes(a - 1) = 'X';
  EXPECT_EQ(m.AllocateBlock(1, &unused, &largest), 7);
  EXPECT_EQ(m.ResizeBlock(b, 8, &largest), 7);
  EXPECT_EQ(m.FreeBlock(b), 7);
  // Growing the program block meets the damaged header right after it.
  EXPECT_EQ(m.ResizeBlock(p, std::uint16_t(m.Word(p - 1, 3) + 1), &largest), 7);
}

TEST_F(MachineTest, ConfiguredFaultsFailTheNthCall) {
  struct Row {
    MachineService service;
    bool persistent;
    std::vector<int> results;  // of calls 1 to 3
  };
  const Row rows[] = {
      {MachineService::kAllocate, false, {0, 8, 0}},
      {MachineService::kAllocate, true, {0, 8, 8}},
      {MachineService::kResize, false, {0, 8, 0}},
      {MachineService::kFree, true, {0, 8, 8}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.service));
    MachineConfig config = SmallConfig();
    config.faults = {{row.service, 2, 8, row.persistent}};
    DosMachine& m = Install(config);
    std::vector<int> results;
    for (int call = 0; call < 3; ++call) {
      Segment block = 0;
      std::uint16_t largest = 0;
      if (row.service == MachineService::kAllocate) {
        results.push_back(m.AllocateBlock(1, &block, &largest));
      } else if (row.service == MachineService::kResize) {
        const Segment p = m.PrefixSegment();
        results.push_back(m.ResizeBlock(p, m.Word(p - 1, 3), &largest));
      } else {
        m.AllocateBlock(1, &block, &largest);
        results.push_back(m.FreeBlock(block));
      }
    }
    EXPECT_EQ(results, row.results);
  }
}

TEST_F(MachineTest, HeapBlocksLieInTheProgramBlockAndRunOut) {
  DosMachine& m = Install(SmallConfig());
  const Segment p = m.PrefixSegment();
  const std::uint8_t* heap_start =
      m.Bytes(p, platform::kProgramDataOffset + platform::kProgramDataBytes);
  const std::uint8_t* block_end = m.Bytes(p) + m.Word(p - 1, 3) * 16;

  // The whole heap is one request's room; then nothing is left.
  auto* all = static_cast<std::uint8_t*>(m.HeapAllocate(1024));
  ASSERT_NE(all, nullptr);
  EXPECT_GT(all, heap_start);
  EXPECT_LE(all + 1024, block_end);
  EXPECT_EQ(m.HeapAllocate(1), nullptr);
  EXPECT_EQ(m.HeapInUse(), 1024u);
  m.HeapFree(all);
  EXPECT_EQ(m.HeapInUse(), 0u);

  // Blocks given back join again when a request needs them together.
  void* a = m.HeapAllocate(300);
  void* b = m.HeapAllocate(300);
  void* c = m.HeapAllocate(300);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(m.HeapAllocate(300), nullptr);
  m.HeapFree(a);
  m.HeapFree(b);
  EXPECT_EQ(m.HeapAllocate(600), a);
  EXPECT_EQ(m.HeapInUse(), 900u);
}

TEST_F(MachineTest, HeapIgnoresBlocksItDidNotGive) {
  platform::testing::SetHeapLimit(host, 4096);
  void* old = platform::HeapAllocate(host, 100);
  ASSERT_NE(old, nullptr);
  platform::testing::SetHeapLimit(host, 4096);  // a fresh machine
  platform::HeapFree(host, old);
  platform::HeapFree(host, nullptr);
  EXPECT_EQ(platform::HeapInUse(host), 0u);
  EXPECT_NE(platform::HeapAllocate(host, 4096), nullptr);
}

TEST_F(MachineTest, TestSettersKeepTheRestOfTheMachine) {
  MachineConfig config = SmallConfig();
  config.ems = true;
  Install(config);
  platform::testing::SetHeapLimit(*host_, 5000);
  platform::testing::SetEnvironment(*host_, {"A=1"});
  EXPECT_EQ(host_->machine().config().heap_bytes, 5000u);
  EXPECT_TRUE(host_->machine().config().ems);
  platform::testing::SetHeapLimit(*host_, 6000);
  EXPECT_EQ(platform::EnvironmentEntries(*host_), std::vector<std::string>{"A=1"});

  platform::testing::ResetAll(*host_);
  const MachineConfig& fresh = host_->machine().config();
  EXPECT_EQ(fresh.conventional_kb, 640u);
  EXPECT_EQ(fresh.heap_bytes, 384u * 1024);
  EXPECT_TRUE(fresh.xms);
  EXPECT_FALSE(fresh.ems);
  EXPECT_EQ(host_->machine().EmsStatus(), 0x80);
}

TEST_F(MachineTest, EnvironmentValueFindsUpperCaseNamesOnlyAndReadsThemWhole) {
  const std::string long_name(31, 'N');
  const std::string long_value(300, 'v');
  platform::testing::SetEnvironment(host, {"PATHX=no", "PATH=/usr/bin", "path=lower", "EMPTY=",
                                     "TMP=/tmp", "A=b=c", long_name + "=cut",
                                     "LONG=" + long_value});
  const struct {
    std::string name, value;
  } rows[] = {
      {"path", "/usr/bin"}, {"PATH", "/usr/bin"}, {"EMPTY", ""},   {"UNSET", ""},
      {"tm", ""},           {"TMP", "/tmp"},      {"a", "b=c"},    {long_name + "XYZ", "cut"},
      {"", ""},             {"LONG", long_value},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::EnvironmentValue(host, row.name), row.value);
  }
  platform::testing::SetEnvironment(host, {"comspec=/bin/sh"});
  EXPECT_EQ(platform::EnvironmentValue(host, "comspec"), "");
}

TEST_F(MachineTest, ParseFileNameFillsTheControlBlock) {
  const struct {
    std::string text;
    std::string fcb;  // drive, name, extension
    std::size_t consumed;
  } rows[] = {
      {"  foo.txt bar", "\0FOO     TXT"s, 9},
      {"c:*.z*", "\3????????Z??"s, 6},
      {", name", "\0NAME       "s, 6},
      {"verylongname.extension", "\0VERYLONGEXT"s, 22},
      {"-a /tmp/x", "\0-A         "s, 2},
      {"/tmp/x", "\0           "s, 0},
      {"", "\0           "s, 0},
      {"a?c.", "\0A?C        "s, 4},
  };
  DosMachine& m = Install(SmallConfig());
  const platform::FarPointer fcb{0x60, m.PrefixSegment()};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    std::memset(m.Bytes(fcb), 0x55, 16);
    EXPECT_EQ(m.ParseFileName(row.text, fcb), row.consumed);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Bytes(fcb)), 12), row.fcb);
    EXPECT_EQ(m.Bytes(fcb)[12], 0x55);
  }
}

}  // namespace
