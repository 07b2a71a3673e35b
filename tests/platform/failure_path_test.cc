// The path kept beside the last error: the one the failing call was given,
// the source of a rename, the pattern of a listing; nothing for a call that
// names no path; and each Host keeps its own.
#include <functional>
#include <string>

#include "platform/host.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

using platform::FileHandle;

class FailurePathTest : public PlatformTest {
 protected:
  platform::Host host;
};

TEST_F(FailurePathTest, EachCallKeepsThePathItWasGiven) {
  const std::string missing = dir / "MISSING";
  const std::string other = dir / "OTHER";
  MakeDir(dir / "FULL");
  WriteBytes(dir.path() + "FULL/F", "x");
  const struct {
    const char* call;
    std::function<platform::DosError()> fail;
    std::string path;
  } cases[] = {
      {"open", [&] { FileHandle f; return platform::OpenFile(missing, platform::Access::kRead, &f); },
       missing},
      {"delete", [&] { return platform::DeleteFile(missing); }, missing},
      {"rename", [&] { return platform::RenameFile(missing, other); }, missing},
      {"remove directory", [&] { return platform::RemoveDirectory(dir / "FULL"); }, dir / "FULL"},
      {"make directory", [&] { return platform::MakeDirectory(dir.path() + "NO/SUB"); },
       dir.path() + "NO/SUB"},
      {"attributes", [&] { std::uint8_t a; return platform::GetAttributes(missing, &a); }, missing},
      {"listing", [&] {
         std::vector<platform::FindEntry> entries;
         return platform::ListDirectory(dir.path() + "NO/*.*", 0, &entries);
       }, dir.path() + "NO/*.*"},
      {"delete in a batch", [&] { return platform::DeleteFilesIn(dir.path(), {"MISSING"}); }, missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    ASSERT_NE(c.fail(), platform::kNoError);
    EXPECT_EQ(platform::LastFailurePath(), c.path);
  }
}

TEST_F(FailurePathTest, AFailureWithoutPathOrAnInjectedOneIsTold) {
  ASSERT_NE(platform::DeleteFile(dir / "MISSING"), platform::kNoError);
  FileHandle closed{7};
  EXPECT_EQ(platform::WriteFile(closed, "x", 1), platform::kInvalidHandle);
  EXPECT_EQ(platform::LastFailurePath(), "");

  platform::testing::InjectFault(platform::testing::Operation::kCreate, 1,
                                 platform::kWriteFault);
  FileHandle file;
  EXPECT_EQ(platform::CreateFile(dir / "NEW", &file), platform::kWriteFault);
  EXPECT_EQ(platform::LastFailurePath(), dir / "NEW");
  // A success leaves the last failure as it was.
  ASSERT_EQ(platform::CreateFile(dir / "NEW", &file), platform::kNoError);
  platform::CloseFile(&file);
  EXPECT_EQ(platform::LastFailurePath(), dir / "NEW");
}

TEST_F(FailurePathTest, EachHostKeepsItsOwnFailure) {
  ASSERT_NE(platform::DeleteFile(dir / "FIRST"), platform::kNoError);
  {
    platform::Host inner;
    EXPECT_EQ(platform::LastFailurePath(), "");
    ASSERT_NE(platform::DeleteFile(dir / "SECOND"), platform::kNoError);
    EXPECT_EQ(platform::LastFailurePath(), dir / "SECOND");
  }
  EXPECT_EQ(platform::LastFailurePath(), dir / "FIRST");
}

}  // namespace
