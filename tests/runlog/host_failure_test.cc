// The words of a host failure's log line: the path the failing call named
// and the host's reason, whether the caller names the path or the
// platform remembers it.
#include "runlog/host_failure.h"

#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

class HostFailureTest : public PlatformTest {};

TEST_F(HostFailureTest, TheLineNamesThePathOfTheCallThatFailedAndWhy) {
  const std::string missing = dir.path() + "NO/FILE.TXT";
  platform::FileHandle file;
  ASSERT_EQ(platform::OpenFile(host, missing, platform::Access::kRead, &file),
            platform::kPathNotFound);
  EXPECT_EQ(WithFailedPathAndReason(host, "Couldn't read"),
            "Couldn't read " + missing + ": No such file or directory");
  EXPECT_EQ(WithFailedPathAndReason(host, "Couldn't read"),
            WithHostReason(host, "Couldn't read", missing));
}

TEST_F(HostFailureTest, AFailureTheHostGaveNoErrnoForNamesTheDosError) {
  WriteBytes(dir / "RO", "x");
  ::chmod((dir / "RO").c_str(), 0444);
  platform::FileHandle file;
  ASSERT_EQ(platform::CreateFile(host, dir / "RO", &file), platform::kAccessDenied);
  EXPECT_EQ(WithFailedPathAndReason(host, "Couldn't create"),
            "Couldn't create " + dir / "RO" + ": Access denied");
}

}  // namespace
