// The EMS and XMS drivers of the simulated machine: present or absent,
// their services, their error bytes, and configured faults.
#include <cstring>
#include <string>

#include "machine_fixture.h"

namespace {

using platform::DosMachine;
using platform::FarPointer;
using platform::MachineConfig;
using platform::MachineService;

class EmsTest : public MachineTest {
 protected:
  DosMachine& WithEms(std::uint16_t pages, std::vector<MachineConfig::Fault> faults = {}) {
    MachineConfig config = SmallConfig();
    config.ems = true;
    config.ems_version = 0x32;
    config.ems_pages = pages;
    config.faults = std::move(faults);
    return Install(config);
  }
  std::string Frame(DosMachine& m, std::uint16_t offset = 0) {
    return std::string(reinterpret_cast<char*>(m.Bytes(0xE000, offset)), 5);
  }
};

TEST_F(EmsTest, PagesAreSeenThroughTheFrame) {
  DosMachine& m = WithEms(8);
  EXPECT_EQ(m.EmsDeviceName(), "EMMXXXX0");
  EXPECT_EQ(m.EmsStatus(), 0);
  std::uint8_t version = 0;
  EXPECT_EQ(m.EmsVersion(&version), 0);
  EXPECT_EQ(version, 0x32);
  platform::Segment frame = 0;
  EXPECT_EQ(m.EmsPageFrame(&frame), 0);
  EXPECT_EQ(frame, 0xE000);

  std::uint16_t handle = 0;
  EXPECT_EQ(m.EmsAllocate(0, &handle), 0x89);
  EXPECT_EQ(m.EmsAllocate(9, &handle), 0x88);
  ASSERT_EQ(m.EmsAllocate(3, &handle), 0);
  EXPECT_EQ(m.EmsMap(handle, 3), 0x8A);
  EXPECT_EQ(m.EmsMap(std::uint16_t(handle + 1), 0), 0x83);

  ASSERT_EQ(m.EmsMap(handle, 0), 0);
  std::memcpy(m.Bytes(0xE000, 0), "page0", 5);
  std::memcpy(m.Bytes(0xE3FF, 0xB), "end-0", 5);  // the last bytes of the page
  ASSERT_EQ(m.EmsMap(handle, 2), 0);
  EXPECT_NE(Frame(m), "page0");
  std::memcpy(m.Bytes(0xE000, 0), "page2", 5);
  ASSERT_EQ(m.EmsMap(handle, 0), 0);
  EXPECT_EQ(Frame(m), "page0");
  EXPECT_EQ(Frame(m, 0x3FFB), "end-0");
  ASSERT_EQ(m.EmsMap(handle, 0xFFFF), 0);
  EXPECT_NE(Frame(m), "page0");

  // Pages given back can be had again; the handle is gone.
  std::uint16_t other = 0;
  EXPECT_EQ(m.EmsAllocate(6, &other), 0x88);  // 5 of the 8 pages are left
  EXPECT_EQ(m.EmsDeallocate(handle), 0);
  EXPECT_EQ(m.EmsDeallocate(handle), 0x83);
  EXPECT_EQ(m.EmsMap(handle, 0), 0x83);
  EXPECT_EQ(m.EmsAllocate(8, &other), 0);
}

TEST_F(EmsTest, HandlesRunOut) {
  DosMachine& m = WithEms(256);
  std::uint16_t handle = 0;
  int taken = 0;
  while (m.EmsAllocate(1, &handle) == 0 && taken < 300) ++taken;
  EXPECT_EQ(taken, 63);  // handle 0 is the system's
  EXPECT_EQ(m.EmsAllocate(1, &handle), 0x85);
}

TEST_F(EmsTest, AbsentDriverAnswersEveryServiceWith80h) {
  DosMachine& m = Install(SmallConfig());
  EXPECT_NE(m.EmsDeviceName(), "EMMXXXX0");
  std::uint8_t version = 0;
  platform::Segment frame = 0;
  std::uint16_t handle = 0;
  EXPECT_EQ(m.EmsStatus(), 0x80);
  EXPECT_EQ(m.EmsVersion(&version), 0x80);
  EXPECT_EQ(m.EmsPageFrame(&frame), 0x80);
  EXPECT_EQ(m.EmsAllocate(1, &handle), 0x80);
  EXPECT_EQ(m.EmsMap(1, 0), 0x80);
  EXPECT_EQ(m.EmsDeallocate(1), 0x80);
}

TEST_F(EmsTest, ConfiguredFaultsFailTheNthCall) {
  for (MachineService service : {MachineService::kEmsStatus, MachineService::kEmsAllocate,
                                 MachineService::kEmsMap, MachineService::kEmsDeallocate}) {
    SCOPED_TRACE(static_cast<int>(service));
    DosMachine& m = WithEms(16, {{service, 2, 0x80}});
    std::vector<int> results;
    for (int call = 0; call < 3; ++call) {
      std::uint16_t handle = 0;
      std::uint8_t status = m.EmsAllocate(1, &handle);
      if (service == MachineService::kEmsStatus) status = m.EmsStatus();
      if (service == MachineService::kEmsMap) status = m.EmsMap(1, 0);
      if (service == MachineService::kEmsDeallocate) status = m.EmsDeallocate(handle);
      results.push_back(status);
    }
    EXPECT_EQ(results, (std::vector<int>{0, 0x80, 0}));
  }
}

class XmsTest : public MachineTest {
 protected:
  DosMachine& WithXms(std::vector<MachineConfig::Fault> faults = {}) {
    MachineConfig config = SmallConfig();
    config.xms_kb = 128;
    config.faults = std::move(faults);
    return Install(config);
  }

  /// Writes a move request at prefix:100h and carries it out.
  bool Move(DosMachine& m, std::uint32_t length, std::uint16_t source, std::uint32_t source_offset,
            std::uint16_t destination, std::uint32_t destination_offset, std::uint8_t* error) {
    const FarPointer request{0x100, m.PrefixSegment()};
    auto put = [&](std::uint16_t at, std::uint32_t value, int bytes) {
      for (int i = 0; i < bytes; ++i) {
        m.Bytes(request.segment, std::uint16_t(request.offset + at + i))[0] =
            static_cast<std::uint8_t>(value >> (8 * i));
      }
    };
    put(0, length, 4);
    put(4, source, 2);
    put(6, source_offset, 4);
    put(10, destination, 2);
    put(12, destination_offset, 4);
    return m.XmsMove(request, error);
  }

  static std::uint32_t Far(platform::Segment segment, std::uint16_t offset) {
    return std::uint32_t{segment} << 16 | offset;
  }
};

TEST_F(XmsTest, MovesBetweenConventionalAndExtendedMemory) {
  DosMachine& m = WithXms();
  EXPECT_EQ(m.XmsInstallationCheck(), 0x80);
  EXPECT_NE(m.XmsEntryPoint(), (FarPointer{}));
  std::uint16_t handle = 0;
  std::uint8_t error = 0;
  EXPECT_FALSE(m.XmsAllocate(129, &handle, &error));
  EXPECT_EQ(error, 0xA0);
  ASSERT_TRUE(m.XmsAllocate(64, &handle, &error));

  const platform::Segment p = m.PrefixSegment();
  std::uint8_t* data = m.ProgramData();
  std::memcpy(data, "the swap image..", 16);
  ASSERT_TRUE(Move(m, 16, 0, Far(p, platform::kProgramDataOffset), handle, 1024, &error));
  std::memset(data, 0, 16);
  ASSERT_TRUE(Move(m, 16, handle, 1024, 0, Far(p, platform::kProgramDataOffset + 2), &error));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 2), 16), "the swap image..");
  // The last bytes of the block can be moved, one more cannot.
  EXPECT_TRUE(Move(m, 4, 0, Far(p, 0), handle, 64 * 1024 - 4, &error));

  const struct {
    std::uint32_t length;
    std::uint16_t source;
    std::uint32_t source_offset;
    std::uint16_t destination;
    std::uint32_t destination_offset;
    std::uint8_t error;
  } rows[] = {
      {3, 0, Far(p, 0), handle, 0, 0xA7},
      {4, 0, Far(p, 0), handle, 64 * 1024 - 2, 0xA7},
      {4, std::uint16_t(handle + 1), 0, 0, Far(p, 0), 0xA3},
      {4, 0, Far(p, 0), std::uint16_t(handle + 1), 0, 0xA5},
      {4, handle, 64 * 1024 + 2, 0, Far(p, 0), 0xA4},
      {4, 0, Far(p, 0), handle, 64 * 1024 + 2, 0xA6},
      {4, 0, Far(0xF000, 0), handle, 0, 0xA4},
      {4, handle, 0, 0, Far(0x0FFF, 0xE), 0xA7},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.error));
    error = 0;
    EXPECT_FALSE(Move(m, row.length, row.source, row.source_offset, row.destination,
                      row.destination_offset, &error));
    EXPECT_EQ(error, row.error);
  }

  ASSERT_TRUE(m.XmsFree(handle, &error));
  EXPECT_FALSE(m.XmsFree(handle, &error));
  EXPECT_EQ(error, 0xA2);
  EXPECT_TRUE(m.XmsAllocate(128, &handle, &error));
}

TEST_F(XmsTest, HandlesRunOut) {
  DosMachine& m = WithXms();
  std::uint16_t handle = 0;
  std::uint8_t error = 0;
  int taken = 0;
  while (m.XmsAllocate(0, &handle, &error) && taken < 100) ++taken;
  EXPECT_EQ(taken, 32);
  EXPECT_EQ(error, 0xA1);
}

TEST_F(XmsTest, AbsentDriverIsNotFound) {
  MachineConfig config = SmallConfig();
  config.xms = false;
  DosMachine& m = Install(config);
  EXPECT_EQ(m.XmsInstallationCheck(), 0);
  EXPECT_EQ(m.XmsEntryPoint(), (FarPointer{}));
  std::uint16_t handle = 0;
  std::uint8_t error = 0;
  EXPECT_FALSE(m.XmsAllocate(1, &handle, &error));
  EXPECT_EQ(error, 0x80);
  error = 0;
  EXPECT_FALSE(Move(m, 2, 0, 0, 0, 16, &error));
  EXPECT_EQ(error, 0x80);
  error = 0;
  EXPECT_FALSE(m.XmsFree(1, &error));
  EXPECT_EQ(error, 0x80);
}

TEST_F(XmsTest, ConfiguredFaultsFailTheNthCall) {
  for (MachineService service :
       {MachineService::kXmsAllocate, MachineService::kXmsMove, MachineService::kXmsFree}) {
    SCOPED_TRACE(static_cast<int>(service));
    DosMachine& m = WithXms({{service, 2, 0xA0, true}});
    std::vector<int> results;
    for (int call = 0; call < 3; ++call) {
      std::uint16_t handle = 0;
      std::uint8_t error = 0;
      bool done = m.XmsAllocate(1, &handle, &error);
      if (service == MachineService::kXmsMove) done = Move(m, 2, 0, 0, 0, 16, &error);
      if (service == MachineService::kXmsFree) done = m.XmsFree(handle, &error);
      results.push_back(done ? 0 : error);
    }
    EXPECT_EQ(results, (std::vector<int>{0, 0xA0, 0xA0}));
  }
}

}  // namespace
