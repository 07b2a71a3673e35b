// The swapping executor on simulated machines: which medium is chosen, the
// image on each medium byte for byte, the program's memory intact after
// the child had it, the medium released on every path, and the ends that
// can only stop the process.
#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <vector>

#include "launcher/launcher_state.h"
#include "launcher/run_program.h"
#include "launcher/swap_executor.h"
#include "launcher/swap_medium.h"
#include "platform/dos_machine.h"
#include "platform/host.h"
#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

using platform::DosMachine;
using platform::MachineConfig;
using platform::MachineService;
using swap::BlockDescriptor;
using swap::ReadHeader;

MachineConfig NoEmsNoXms() {
  MachineConfig config;
  config.ems = false;
  config.xms = false;
  config.heap_bytes = 64 * 1024;
  return config;
}

class SwapTest : public PlatformTest {
 protected:
  DosMachine& Install(MachineConfig config) {
    if (!config.environment) config.environment = std::vector<std::string>{"TMP=" + dir.path()};
    host_.reset();
    host_.emplace(config);
    launcher = LauncherState{};
    return host_->machine();
  }

  std::optional<platform::Host> host_;

  // A tiny program to run: exits with 0 unless told otherwise.
  std::string Script(const std::string& name, const std::string& body) {
    std::string path = dir / name;
    WriteBytes(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // Further blocks of the program, filled with a recognisable pattern.
  platform::Segment FurtherBlock(DosMachine& machine, std::uint16_t paragraphs,
                                 std::uint8_t fill) {
    platform::Segment segment = 0;
    std::uint16_t largest = 0;
    EXPECT_EQ(machine.AllocateBlock(paragraphs, &segment, &largest), platform::kNoError);
    std::memset(machine.Bytes(segment), fill, paragraphs * 16u);
    return segment;
  }

  // The whole image as the medium of the main SwapControl holds it.
  std::vector<std::uint8_t> ImageOnMedium(DosMachine& machine, std::uint32_t bytes) {
    swap::SwapControl control = swap::MainSwapControl(machine);
    std::vector<std::uint8_t> image(bytes);
    if (control.MediumKind() == swap::kMediumFile) {
      std::string content = ReadBytes(std::string(control.FileName()));
      EXPECT_GE(content.size(), bytes);
      std::memcpy(image.data(), content.data(), std::min<std::size_t>(bytes, content.size()));
    } else if (control.MediumKind() == swap::kMediumEms) {
      for (std::uint32_t at = 0; at < bytes; at += 16384) {
        EXPECT_EQ(machine.EmsMap(control.Handle(), static_cast<std::uint16_t>(at / 16384)), 0);
        std::memcpy(image.data() + at, machine.Bytes(control.PageFrame(), 0),
                    std::min<std::uint32_t>(16384, bytes - at));
      }
    } else if (control.MediumKind() == swap::kMediumXms) {
      // Moved back through the top of conventional memory, which is free.
      platform::Segment bounce =
          static_cast<platform::Segment>(machine.ConventionalParagraphs() - 0x400);
      platform::Segment prefix = machine.PrefixSegment();
      std::uint8_t* request = machine.Bytes(prefix, swap::resident::kXmsMove);
      for (std::uint32_t at = 0; at < bytes; at += 16384) {
        std::uint32_t piece = std::min<std::uint32_t>(16384, bytes - at);
        swap::Put32(request, piece + (piece & 1));
        swap::Put16(request + 4, control.Handle());
        swap::Put32(request + 6, at);
        swap::Put16(request + 10, 0);
        swap::Put32(request + 12, static_cast<std::uint32_t>(bounce) << 16);
        std::uint8_t error = 0;
        EXPECT_TRUE(machine.XmsMove({swap::resident::kXmsMove, prefix}, &error));
        std::memcpy(image.data() + at, machine.Bytes(bounce), piece);
      }
    }
    return image;
  }

  // What the image must hold: the program block after the resident part,
  // then each further block behind its descriptor.
  std::vector<std::uint8_t> ExpectedImage(DosMachine& machine,
                                          const std::vector<platform::Segment>& further) {
    platform::Segment prefix = machine.PrefixSegment();
    std::uint32_t program = ReadHeader(machine, static_cast<platform::Segment>(prefix - 1)).size;
    std::vector<std::uint8_t> image;
    const std::uint8_t* start = machine.Bytes(static_cast<platform::Segment>(prefix + 88));
    image.insert(image.end(), start, start + (program - 88) * 16);
    for (std::size_t i = 0; i < further.size(); ++i) {
      platform::Segment header = static_cast<platform::Segment>(further[i] - 1);
      std::uint16_t size = ReadHeader(machine, header).size;
      std::uint8_t descriptor[16];
      BlockDescriptor{header, size, 0, static_cast<std::uint16_t>(size + 1),
                      static_cast<std::uint16_t>(further.size() - i - 1)}
          .Write(descriptor);
      image.insert(image.end(), descriptor, descriptor + 16);
      const std::uint8_t* block = machine.Bytes(header);
      image.insert(image.end(), block, block + (size + 1u) * 16);
    }
    return image;
  }

  // Saves the resident part as RunChild does before it swaps out.
  void SaveResidentPart(DosMachine& machine) {
    std::memcpy(machine.ProgramData(),
                machine.Bytes(machine.PrefixSegment(), swap::kSavedFrom), swap::kSavedBytes);
  }

  LauncherState launcher;
};

TEST_F(SwapTest, MediaAreTriedInTheOrderEmsXmsSwapFile) {
  struct Case {
    bool ems, xms;
    int medium;
  } cases[] = {{true, true, swap::kMediumEms},
               {false, true, swap::kMediumXms},
               {false, false, swap::kMediumFile}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium);
    MachineConfig config = NoEmsNoXms();
    config.ems = c.ems;
    config.xms = c.xms;
    DosMachine& machine = Install(config);
    EXPECT_EQ(swap::PrepareSwap(*host_, swap::kAllMethods, dir.path()), c.medium);
    swap::SwapMedium(*host_, swap::MainSwapControl(machine)).Release();
  }
}

TEST_F(SwapTest, TooLittleEmsOrXmsFallsThroughToTheNext) {
  MachineConfig config = NoEmsNoXms();
  config.ems = true;
  config.ems_pages = 1;  // 16 KiB: less than the image
  config.xms = true;
  config.xms_kb = 8;
  DosMachine& machine = Install(config);
  EXPECT_EQ(swap::PrepareSwap(*host_, swap::kAllMethods, dir.path()), swap::kMediumFile);
  swap::SwapMedium(*host_, swap::MainSwapControl(machine)).Release();
}

TEST_F(SwapTest, NoMediumGives0x101AndTheChildDoesNotRun) {
  DosMachine& machine = Install(NoEmsNoXms());
  bool ran = false;
  machine.SetSimulatedChild([&](DosMachine&, const platform::ExecRequest&) {
    ran = true;
    return platform::ChildReturn{};
  });
  platform::testing::InjectFault(*host_, platform::testing::Operation::kCreate, 1,
                                 platform::kAccessDenied, true);
  EXPECT_EQ(ExecSwapped(*host_, launcher, Script("ok", "exit 0"), ""), 0x0101);
  EXPECT_FALSE(ran);
}

// Without further blocks the image is (program block - 88) paragraphs;
// with them, each follows its descriptor (the first longer than a swap
// file piece).
TEST_F(SwapTest, TheImageOnEachMediumIsTheProgramBlockThenEachFurtherBlock) {
  for (bool further : {false, true}) {
    for (bool ems : {true, false}) {
      for (bool xms : {true, false}) {
        SCOPED_TRACE(std::to_string(further) + std::to_string(ems) + std::to_string(xms));
        MachineConfig config = NoEmsNoXms();
        config.ems = ems;
        config.xms = xms;
        DosMachine& machine = Install(config);
        std::vector<platform::Segment> blocks;
        if (further) {
          blocks.push_back(FurtherBlock(machine, 0x900, 0x11));
          blocks.push_back(FurtherBlock(machine, 3, 0x22));
        }
        ASSERT_GT(swap::PrepareSwap(*host_, swap::kAllMethods, dir.path()), 0);
        std::uint16_t program =
            ReadHeader(machine, static_cast<platform::Segment>(machine.PrefixSegment() - 1)).size;
        if (!further) {
          EXPECT_EQ(swap::ImageParagraphs(machine), program - 88u);
        }
        SaveResidentPart(machine);
        std::vector<std::uint8_t> expected = ExpectedImage(machine, blocks);
        ASSERT_EQ(swap::SwapOut(*host_), 0);
        EXPECT_EQ(ImageOnMedium(machine, static_cast<std::uint32_t>(expected.size())), expected);
        swap::SwapMedium(*host_, swap::MainSwapControl(machine)).Release();
      }
    }
  }
}

// While the child runs, every free paragraph is overwritten; after the
// launch the program's heap and its further blocks are as they were.
TEST_F(SwapTest, TheProgramsMemoryIsIntactAfterTheChildUsedIt) {
  for (bool ems : {true, false}) {
    for (bool xms : {true, false}) {
      SCOPED_TRACE(std::to_string(ems) + std::to_string(xms));
      MachineConfig config = NoEmsNoXms();
      config.ems = ems;
      config.xms = xms;
      DosMachine& machine = Install(config);
      auto* heap = static_cast<std::uint8_t*>(platform::HeapAllocate(*host_, 40000));
      ASSERT_NE(heap, nullptr);
      for (int i = 0; i < 40000; ++i) heap[i] = static_cast<std::uint8_t>(i * 7);
      std::vector<std::uint8_t> heap_before(heap, heap + 40000);
      platform::Segment block = FurtherBlock(machine, 100, 0x5A);
      std::vector<std::uint8_t> block_before(machine.Bytes(block - 1),
                                             machine.Bytes(block - 1) + 101 * 16);
      std::uint16_t program_size =
          ReadHeader(machine, static_cast<platform::Segment>(machine.PrefixSegment() - 1)).size;

      std::uint16_t size_seen = 0;
      machine.SetSimulatedChild([&](DosMachine& child, const platform::ExecRequest& request) {
        size_seen = ReadHeader(child, static_cast<platform::Segment>(child.PrefixSegment() - 1)).size;
        EXPECT_EQ(request.command_tail, "-x ARCHIVE");
        // The child takes all it can and scribbles over it, then frees it.
        platform::Segment taken = 0;
        std::uint16_t largest = 0;
        child.AllocateBlock(0xFFFF, &taken, &largest);
        EXPECT_EQ(child.AllocateBlock(largest, &taken, &largest), platform::kNoError);
        std::memset(child.Bytes(taken), 0xEE, largest * 16u);
        child.FreeBlock(taken);
        return platform::ChildReturn{0, 7};
      });
      EXPECT_EQ(ExecSwapped(*host_, launcher, Script("child", "exit 7"), "-x ARCHIVE"), 7);
      EXPECT_EQ(size_seen, 88);
      EXPECT_EQ(ReadHeader(machine, static_cast<platform::Segment>(machine.PrefixSegment() - 1)).size,
                program_size);
      EXPECT_EQ(std::vector<std::uint8_t>(heap, heap + 40000), heap_before);
      EXPECT_EQ(std::vector<std::uint8_t>(machine.Bytes(block - 1),
                                          machine.Bytes(block - 1) + 101 * 16),
                block_before);
      platform::HeapFree(*host_, heap);
    }
  }
}

TEST_F(SwapTest, TheSwapFileIsGoneAfterEveryLaunchThatReturns) {
  DosMachine& machine = Install(NoEmsNoXms());
  std::size_t files_while_running = 0;
  machine.SetSimulatedChild([&](DosMachine&, const platform::ExecRequest&) {
    platform::FindSearch search(*host_);
    platform::FindEntry entry;
    for (auto r = search.First(dir / "*.*", 0, &entry); r == platform::kNoError;
         r = search.Next(&entry)) {
      ++files_while_running;
    }
    return platform::ChildReturn{0, 3};
  });
  std::string child = Script("child", "exit 3");
  EXPECT_EQ(ExecSwapped(*host_, launcher, child, ""), 3);
  EXPECT_EQ(files_while_running, 2u);  // the script and the swap file
  EXPECT_EQ(ExecSwapped(*host_, launcher, child, ">" + dir.path() + "missing/out"), 0x0603);
  EXPECT_EQ(ExecSwapped(*host_, launcher, dir / "nothing", ""), launch::kProgramMissing);
  platform::FindSearch search(*host_);
  platform::FindEntry entry;
  ASSERT_EQ(search.First(dir / "*.*", 0, &entry), platform::kNoError);
  EXPECT_EQ(entry.name, "child");
  EXPECT_EQ(search.Next(&entry), platform::kNoMoreFiles);
}

TEST_F(SwapTest, VersionTwoSwapNamesCountUpFromTheLastCharacter) {
  struct Case {
    std::vector<std::string> existing;
    std::string expected;
  } cases[] = {
      {{}, "$$AAAAAA.AAA"},
      {{"$$AAAAAA.AAA"}, "$$AAAAAA.AAB"},
      {{"$$AAAAAA.AAA", "$$AAAAAA.AAB"}, "$$AAAAAA.AAC"},
  };
  for (const Case& c : cases) {
    ScopedTempDir place;
    for (const std::string& name : c.existing) WriteBytes(place / name, "");
    EXPECT_EQ(swap::VersionTwoSwapName(host, place.path()), place.path() + c.expected);
  }
  // After ...AAZ the count moves left: ABZ, then on to BZZ, then into the name.
  ScopedTempDir place;
  std::vector<std::string> seen;
  for (int i = 0; i < 26 + 25 + 25 + 2; ++i) {
    std::string next = swap::VersionTwoSwapName(host, place.path());
    seen.push_back(next.substr(place.path().size()));
    WriteBytes(next, "");
  }
  EXPECT_EQ(seen[25], "$$AAAAAA.AAZ");
  EXPECT_EQ(seen[26], "$$AAAAAA.ABZ");
  EXPECT_EQ(seen[50], "$$AAAAAA.AZZ");
  EXPECT_EQ(seen[51], "$$AAAAAA.BZZ");
  EXPECT_EQ(seen[75], "$$AAAAAA.ZZZ");
  EXPECT_EQ(seen[76], "$$AAAAAB.ZZZ");
}

TEST_F(SwapTest, VersionTwoMachinesNameTheSwapFileThemselves) {
  MachineConfig config = NoEmsNoXms();
  config.dos_major = 2;
  config.dos_minor = 11;
  DosMachine& machine = Install(config);
  WriteBytes(dir / "$$AAAAAA.AAA", "");
  std::string seen;
  machine.SetSimulatedChild([&](DosMachine& child, const platform::ExecRequest&) {
    seen = std::string(swap::SwapControl(child.Bytes(child.PrefixSegment(),
                                                     swap::resident::kSwapControl))
                           .FileName());
    return platform::ChildReturn{};
  });
  EXPECT_EQ(ExecSwapped(*host_, launcher, Script("child", "exit 0"), ""), 0);
  EXPECT_EQ(seen, dir / "$$AAAAAA.AAB");
  EXPECT_FALSE(PathExists(dir / "$$AAAAAA.AAB"));
}

// A medium that refuses a write part-way: 0x502, the medium given back.
TEST_F(SwapTest, AFailedImageWriteGives0x502AndReleasesTheMedium) {
  struct Case {
    const char* name;
    bool ems, xms;
    MachineService service;
  } cases[] = {{"ems", true, false, MachineService::kEmsMap},
               {"xms", false, true, MachineService::kXmsMove}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MachineConfig config = NoEmsNoXms();
    config.ems = c.ems;
    config.ems_pages = 8;
    config.xms = c.xms;
    config.xms_kb = 128;
    config.faults.push_back({c.service, 2, 0x80, false});
    DosMachine& machine = Install(config);
    FurtherBlock(machine, 16, 1);
    EXPECT_EQ(ExecSwapped(*host_, launcher, Script("child", "exit 0"), ""), 0x0502);
    // Released: the whole medium can be had again.
    std::uint16_t handle = 0;
    std::uint8_t error = 0;
    if (c.ems) {
      EXPECT_EQ(machine.EmsAllocate(8, &handle), 0);
    } else {
      EXPECT_TRUE(machine.XmsAllocate(128, &handle, &error));
    }
  }
  DosMachine& machine = Install(NoEmsNoXms());
  platform::testing::InjectFault(*host_, platform::testing::Operation::kWrite, 3,
                                 platform::kWriteFault);
  EXPECT_EQ(ExecSwapped(*host_, launcher, Script("child", "exit 0"), ""), 0x0502);
  platform::FindSearch search(*host_);
  platform::FindEntry entry;
  ASSERT_EQ(search.First(dir / "*.*", 0, &entry), platform::kNoError);
  EXPECT_EQ(entry.name, "child");
  EXPECT_EQ(search.Next(&entry), platform::kNoMoreFiles);
  (void)machine;
}

TEST_F(SwapTest, ReclaimBlockSplitsAndMergesFreeBlocks) {
  DosMachine& machine = Install(NoEmsNoXms());
  platform::Segment a = FurtherBlock(machine, 10, 0);
  platform::Segment b = FurtherBlock(machine, 10, 0);
  platform::Segment c = FurtherBlock(machine, 10, 0);
  machine.FreeBlock(a);
  machine.FreeBlock(b);
  machine.FreeBlock(c);
  swap::SwapControl control(machine.Bytes(machine.PrefixSegment(), swap::resident::kSwapControl));
  control.SetFirstFurther(static_cast<platform::Segment>(a - 1));
  // Inside a free block, and larger than it: split at b + 4, merge with c.
  BlockDescriptor wanted{static_cast<platform::Segment>(b + 4), 12, 0, 13, 0};
  ASSERT_TRUE(swap::ReclaimBlock(machine, wanted));
  EXPECT_EQ(ReadHeader(machine, static_cast<platform::Segment>(b - 1)).size, 4);
  EXPECT_EQ(ReadHeader(machine, wanted.header).size, 12);
  EXPECT_EQ(ReadHeader(machine, wanted.header).type, 'M');
  swap::BlockHeader rest = ReadHeader(machine, static_cast<platform::Segment>(wanted.header + 13));
  EXPECT_EQ(rest.owner, 0);
  EXPECT_EQ(control.FirstFurther(), wanted.header);
  // A block that is not free cannot be reclaimed.
  platform::Segment taken = FurtherBlock(machine, 2, 0);
  control.SetFirstFurther(static_cast<platform::Segment>(a - 1));
  EXPECT_FALSE(swap::ReclaimBlock(
      machine, BlockDescriptor{static_cast<platform::Segment>(taken - 1), 2, 0, 3, 0}));
}

// What a child leaves behind in the memory that must come back ends the
// whole process with 255: run in a child process of the test.
TEST_F(SwapTest, AChildThatKeepsTheProgramsMemoryEndsTheProcessWith255) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        DosMachine& machine = Install(NoEmsNoXms());
        machine.SetSimulatedChild([](DosMachine& child, const platform::ExecRequest&) {
          platform::Segment kept = 0;
          std::uint16_t largest = 0;
          child.AllocateBlock(16, &kept, &largest);  // right after the resident part
          return platform::ChildReturn{3, 0};
        });
        ExecSwapped(*host_, launcher, Script("child", "exit 0"), "");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(
      {
        DosMachine& machine = Install(NoEmsNoXms());
        platform::Segment further = FurtherBlock(machine, 64, 9);
        machine.SetSimulatedChild([further](DosMachine& child, const platform::ExecRequest&) {
          // Everything but the old place of the program block: the further
          // block's memory stays taken.
          platform::Segment kept = 0;
          std::uint16_t largest = 0;
          std::uint16_t program =
              static_cast<std::uint16_t>(further - 1 - child.PrefixSegment() - 88 - 1);
          child.AllocateBlock(program, &kept, &largest);
          child.AllocateBlock(64, &kept, &largest);
          child.FreeBlock(static_cast<platform::Segment>(child.PrefixSegment() + 89));
          return platform::ChildReturn{3, 0};
        });
        ExecSwapped(*host_, launcher, Script("child", "exit 0"), "");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(255), "");
}

}  // namespace
