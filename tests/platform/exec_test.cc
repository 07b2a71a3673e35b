// Load and execute on the simulated machine: what a child receives and may
// do with the free memory, what is left when it ends, the launches DOS
// refuses, and real children through the host.
#include <cstring>
#include <filesystem>
#include <string>

#include "machine_fixture.h"

namespace {

using namespace std::string_literals;
using platform::ChildReturn;
using platform::DosMachine;
using platform::ExecRequest;
using platform::MachineConfig;
using platform::Segment;

class ExecTest : public MachineTest {
 protected:
  DosMachine& WithEnvironment(std::vector<std::string> environment) {
    MachineConfig config = SmallConfig();
    config.environment = std::move(environment);
    return Install(config);
  }

  /// Writes a launch as the resident part holds it: the path at BCh, the
  /// tail at 10Eh, the parameter block at 82h with the control blocks at
  /// 60h and 70h.
  static void WriteLaunch(DosMachine& m, const std::string& program, const std::string& tail,
                          Segment environment = 0) {
    const Segment p = m.PrefixSegment();
    std::memcpy(m.Bytes(p, 0xBC), program.c_str(), program.size() + 1);
    m.Bytes(p, 0x10E)[0] = static_cast<std::uint8_t>(tail.size());
    std::memcpy(m.Bytes(p, 0x10F), (tail + "\r").data(), tail.size() + 1);
    const std::uint16_t block[] = {environment, 0x10E, p, 0x60, p, 0x70, p};
    for (std::uint16_t i = 0; i < 7; ++i) m.SetWord(p, std::uint16_t(0x82 + 2 * i), block[i]);
    std::memset(m.Bytes(p, 0x60), 0, 32);
    std::size_t used = m.ParseFileName(tail, {0x60, p});
    m.ParseFileName(tail.substr(used), {0x70, p});
  }

  static platform::DosError Exec(DosMachine& m) {
    return m.Exec({0xBC, m.PrefixSegment()}, {0x82, m.PrefixSegment()});
  }

  static std::uint16_t ProgramSize(DosMachine& m) { return m.Word(m.PrefixSegment() - 1, 3); }
};

TEST_F(ExecTest, ChildGetsTheFreeMemoryTheEnvironmentAndTheTail) {
  DosMachine& m = WithEnvironment({"PATH=/bin", "COMSPEC=/bin/sh"});
  const Segment p = m.PrefixSegment();
  const std::uint16_t size = ProgramSize(m);
  const auto last_paragraph = static_cast<std::uint16_t>((size - 1) * 16);
  std::memcpy(m.Bytes(p, last_paragraph), "IMAGE", 5);
  ASSERT_EQ(m.ResizeBlock(p, 88, nullptr), 0);  // as the resident stub does
  WriteLaunch(m, "/bin/child", "archive.zip *.*");

  ExecRequest seen;
  std::string memory, prefix_tail, prefix_fcb, prefix_environment;
  std::uint16_t owner = 0;
  m.SetSimulatedChild([&](DosMachine& child, const ExecRequest& request) {
    seen = request;
    memory.assign(reinterpret_cast<char*>(child.Bytes(p, last_paragraph)), 5);
    Segment block = 0;
    if (child.AllocateBlock(4, &block, nullptr) == 0) owner = child.Word(block - 1, 1);
    // The block is the child's: its owner is the child's own prefix.
    prefix_tail.assign(reinterpret_cast<char*>(child.Bytes(owner, 0x80)), 17);
    prefix_fcb.assign(reinterpret_cast<char*>(child.Bytes(owner, 0x5C)), 12);
    Segment environment = child.Word(owner, 0x2C);
    prefix_environment.assign(reinterpret_cast<char*>(child.Bytes(environment)), 40);
    return ChildReturn{0, 7};
  });
  ASSERT_EQ(Exec(m), 0);

  EXPECT_EQ(seen.program, "/bin/child");
  EXPECT_EQ(seen.command_tail, "archive.zip *.*");
  EXPECT_EQ(seen.environment, (std::vector<std::string>{"PATH=/bin", "COMSPEC=/bin/sh"}));
  EXPECT_EQ(memory, std::string(5, '\xF6'));
  EXPECT_NE(owner, 0);
  EXPECT_NE(owner, p);
  EXPECT_EQ(prefix_tail, "\x0F" "archive.zip *.*\r");
  EXPECT_EQ(prefix_fcb, "\0ARCHIVE ZIP"s);
  EXPECT_EQ(prefix_environment, "PATH=/bin\0COMSPEC=/bin/sh\0\0\1\0/bin/child\0"s);

  // Its end: the return code, its blocks given back, room to grow back.
  EXPECT_EQ(m.LastChildReturn().type, 0);
  EXPECT_EQ(m.LastChildReturn().code, 7);
  for (const Block& block : AfterProgram(m)) EXPECT_EQ(block.owner, 0);
  EXPECT_EQ(m.ResizeBlock(p, size, nullptr), 0);
}

TEST_F(ExecTest, ResidentChildKeepsItsBlocksAndTheProgramCannotGrowBack) {
  DosMachine& m = WithEnvironment({"A=1"});
  const Segment p = m.PrefixSegment();
  const std::uint16_t size = ProgramSize(m);
  ASSERT_EQ(m.ResizeBlock(p, 88, nullptr), 0);
  WriteLaunch(m, "/bin/tsr", "");
  m.SetSimulatedChild([](DosMachine& child, const ExecRequest&) {
    Segment block = 0;
    child.AllocateBlock(8, &block, nullptr);
    return ChildReturn{3, 0};
  });
  ASSERT_EQ(Exec(m), 0);
  EXPECT_EQ(m.LastChildReturn().type, 3);
  int kept = 0;
  for (const Block& block : AfterProgram(m)) kept += block.owner != 0;
  EXPECT_EQ(kept, 3);  // its environment, its prefix and the block it took
  std::uint16_t largest = 0;
  EXPECT_EQ(m.ResizeBlock(p, size, &largest), platform::kNotEnoughMemory);
  EXPECT_EQ(largest, 88);
}

TEST_F(ExecTest, ChildGetsTheEnvironmentBlockItIsGiven) {
  DosMachine& m = WithEnvironment({"A=1"});
  Segment environment = 0;
  ASSERT_EQ(m.AllocateBlock(1, &environment, nullptr), 0);
  std::memcpy(m.Bytes(environment), "X=1\0Y=2\0\0", 9);
  WriteLaunch(m, "/bin/child", "", environment);
  std::vector<std::string> seen;
  m.SetSimulatedChild([&](DosMachine&, const ExecRequest& request) {
    seen = request.environment;
    return ChildReturn{};
  });
  ASSERT_EQ(Exec(m), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"X=1", "Y=2"}));
}

// DOS keeps 32 KiB of environment; the host has more. The block keeps the
// entries that fit, a look-up and the child see the whole environment, and
// no size stops the machine or a child.
TEST_F(ExecTest, EnvironmentOver32KiBIsWholeForLookUpsAndChildren) {
  std::vector<std::string> whole;
  for (int i = 0; i < 300; ++i) whole.push_back("V" + std::to_string(i) + "=" + std::string(1000, 'x'));
  whole.push_back("PATH=" + std::string(600, 'p') + ":/usr/bin");
  MachineConfig config;  // 640 KiB: room for a child's 32 KiB copy
  config.environment = whole;
  DosMachine& m = Install(config);
  std::vector<std::string> block = m.EnvironmentEntries();
  ASSERT_FALSE(block.empty());
  EXPECT_LT(block.size(), whole.size());
  EXPECT_EQ(block, std::vector<std::string>(whole.begin(), whole.begin() + block.size()));
  EXPECT_EQ(platform::EnvironmentValue(*host_, "PATH"), std::string(600, 'p') + ":/usr/bin");
  EXPECT_EQ(platform::EnvironmentValue(*host_, "V299"), std::string(1000, 'x'));

  ASSERT_EQ(m.ResizeBlock(m.PrefixSegment(), 88, nullptr), 0);
  WriteLaunch(m, "/bin/child", "");
  std::vector<std::string> seen;
  m.SetSimulatedChild([&](DosMachine&, const ExecRequest& request) {
    seen = request.environment;
    return ChildReturn{};
  });
  ASSERT_EQ(Exec(m), 0);
  EXPECT_EQ(seen, whole);
}

TEST_F(ExecTest, RefusedLaunchRunsNoChild) {
  bool ran = false;
  auto child = [&](DosMachine&, const ExecRequest&) {
    ran = true;
    return ChildReturn{};
  };
  // No free memory for the child's environment and prefix.
  DosMachine& m = WithEnvironment({"A=1"});
  Segment block = 0;
  std::uint16_t largest = 0;
  m.AllocateBlock(0xFFFF, &block, &largest);
  ASSERT_EQ(m.AllocateBlock(largest, &block, nullptr), 0);
  WriteLaunch(m, "/bin/child", "");
  m.SetSimulatedChild(child);
  EXPECT_EQ(Exec(m), platform::kNotEnoughMemory);
  EXPECT_FALSE(ran);

  MachineConfig config = SmallConfig();
  config.faults = {{platform::MachineService::kExec, 1, 5}};
  DosMachine& faulty = Install(config);
  WriteLaunch(faulty, "/bin/child", "");
  faulty.SetSimulatedChild(child);
  EXPECT_EQ(Exec(faulty), 5);
  EXPECT_FALSE(ran);
  EXPECT_EQ(Exec(faulty), 0);
  EXPECT_TRUE(ran);
}

TEST_F(ExecTest, RealChildsEndBecomesTheReturnCode) {
  const struct {
    std::string script;
    std::uint8_t type, code;
  } rows[] = {
      {"exit 3", 0, 3},
      {"exit 300", 0, 300 & 0xFF},
      {"kill -INT $$", 1, 0},
      {"kill -TERM $$", 2, 15},
  };
  const std::string script = dir / "child.sh";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    WriteBytes(script, "#!/bin/sh\n" + row.script + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    DosMachine& m = WithEnvironment({"PATH=/bin:/usr/bin"});
    ASSERT_EQ(m.ResizeBlock(m.PrefixSegment(), 88, nullptr), 0);
    WriteLaunch(m, script, "");
    ASSERT_EQ(Exec(m), 0);
    EXPECT_EQ(m.LastChildReturn().type, row.type);
    EXPECT_EQ(m.LastChildReturn().code, row.code);
  }
  DosMachine& m = WithEnvironment({});
  WriteLaunch(m, dir / "missing", "");
  EXPECT_EQ(Exec(m), platform::kFileNotFound);
}

TEST_F(ExecTest, RealChildGetsTheTailAsArgumentsAndTheEnvironment) {
  const std::string script = dir / "child.sh";
  WriteBytes(script, "#!/bin/sh\nprintf '%s|' \"$@\" \"$GREETING\" > \"$OUT\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  DosMachine& m = WithEnvironment({"GREETING=hello", "OUT=" + dir / "out"});
  WriteLaunch(m, script, "one  two");
  ASSERT_EQ(Exec(m), 0);
  EXPECT_EQ(m.LastChildReturn().code, 0);
  EXPECT_EQ(ReadBytes(dir / "out"), "one|two|hello|");
}

}  // namespace
