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

// Makes platform calls fail on one Host and then reads the path that Host kept for the failure.
// The path is state inside the Host that a later failure replaces, so each check follows directly
// after the call it judges. A table of closures covers the calls that take a path. The other tests
// cover a bad handle, an injected fault, a success after a failure, and a second Host alive beside
// the first.
class FailurePathTest : public PlatformTest {};

TEST_F(FailurePathTest, EachCallKeepsThePathItWasGiven) {
  const std::string missing = dir / "MISSING";
  const std::string other = dir / "OTHER";
  MakeDir(dir / "FULL");
  // The file inside makes RemoveDirectory fail; an empty FULL would simply be removed and the row
  // would have no failure to look at.
  WriteBytes(dir.path() + "FULL/F", "x");
  const struct {
    const char* call;
    // The closures run in the loop below, not while the table is built, so no other row's failure
    // comes between a call and its check.
    std::function<platform::DosError()> fail;
    std::string path;
  } cases[] = {
      {"open",
       [&] {
         FileHandle f;
         return platform::OpenFile(host, missing, platform::Access::kRead, &f);
       },
       missing},
      {"delete", [&] { return platform::DeleteFile(host, missing); }, missing},
      {"rename", [&] { return platform::RenameFile(host, missing, other); }, missing},
      {"remove directory", [&] { return platform::RemoveDirectory(host, dir / "FULL"); },
       dir / "FULL"},
      {"make directory", [&] { return platform::MakeDirectory(host, dir.path() + "NO/SUB"); },
       dir.path() + "NO/SUB"},
      {"attributes",
       [&] {
         std::uint8_t a;
         return platform::GetAttributes(host, missing, &a);
       },
       missing},
      {"listing",
       [&] {
         std::vector<platform::FindEntry> entries;
         return platform::ListDirectory(host, dir.path() + "NO/*.*", 0, &entries);
       },
       dir.path() + "NO/*.*"},
      {"delete in a batch", [&] { return platform::DeleteFilesIn(host, dir.path(), {"MISSING"}); },
       missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // Stop if the call succeeds: the path would then still be the previous row's, and since
    // several rows expect MISSING the comparison could pass on a stale value.
    ASSERT_NE(c.fail(), platform::kNoError);
    EXPECT_EQ(platform::LastFailurePath(host), c.path);
  }
}

TEST_F(FailurePathTest, AFailureWithoutPathOrAnInjectedOneIsTold) {
  ASSERT_NE(platform::DeleteFile(host, dir / "MISSING"), platform::kNoError);
  // No open has given out handle 7 here, so the write is refused, and the path left by the delete
  // above has to give way to an empty one.
  FileHandle closed{7};
  EXPECT_EQ(platform::WriteFile(host, closed, "x", 1), platform::kInvalidHandle);
  EXPECT_EQ(platform::LastFailurePath(host), "");

  platform::testing::InjectFault(host, platform::testing::Operation::kCreate, 1,
                                 platform::kWriteFault);
  FileHandle file;
  EXPECT_EQ(platform::CreateFile(host, dir / "NEW", &file), platform::kWriteFault);
  EXPECT_EQ(platform::LastFailurePath(host), dir / "NEW");
  // A success leaves the last failure as it was.
  ASSERT_EQ(platform::CreateFile(host, dir / "NEW", &file), platform::kNoError);
  platform::CloseFile(host, &file);
  EXPECT_EQ(platform::LastFailurePath(host), dir / "NEW");
}

TEST_F(FailurePathTest, EachHostKeepsItsOwnFailure) {
  ASSERT_NE(platform::DeleteFile(host, dir / "FIRST"), platform::kNoError);
  {
    // The inner Host ends with this block, so the last check also covers its destruction.
    platform::Host inner;
    EXPECT_EQ(platform::LastFailurePath(inner), "");
    ASSERT_NE(platform::DeleteFile(inner, dir / "SECOND"), platform::kNoError);
    EXPECT_EQ(platform::LastFailurePath(inner), dir / "SECOND");
  }
  EXPECT_EQ(platform::LastFailurePath(host), dir / "FIRST");
}

}  // namespace
