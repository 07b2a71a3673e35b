// The failure a platform call hands back: the DOS error, the host's errno,
// the call and the path, the path of a handle call being the one its file
// was opened by; EIO on the way out reads as a write fault; and a refusal
// the platform makes itself is that call's failure, never an earlier one.
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/host_calls.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

using platform::FileHandle;
using platform::Failure;

class FailureValueTest : public PlatformTest {};

ssize_t WriteFailsWithEio(int, const void*, size_t) {
  errno = EIO;
  return -1;
}
ssize_t WriteFailsWithEnospc(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}
int SyncFailsWithEio(int) {
  errno = EIO;
  return -1;
}
ssize_t ReadFailsWithEio(int, void*, size_t) {
  errno = EIO;
  return -1;
}

TEST_F(FailureValueTest, AHandleCallHandsBackItsErrorErrnoCallAndPath) {
  const std::string path = dir / "OUT";
  const struct {
    const char* what;
    void (*arm)(platform::HostCalls&);
    bool reads;
    platform::DosError error;
    int host_errno;
    const char* call;
    const char* reason;
  } cases[] = {
      {"EIO on a write", [](platform::HostCalls& c) { c.write = WriteFailsWithEio; }, false,
       platform::kWriteFault, EIO, "write", "Input/output error"},
      {"a full disk", [](platform::HostCalls& c) { c.write = WriteFailsWithEnospc; }, false,
       platform::kWriteFault, ENOSPC, "write", "No space left on device"},
      {"EIO on a sync", [](platform::HostCalls& c) { c.fsync = SyncFailsWithEio; }, false,
       platform::kWriteFault, EIO, "write", "Input/output error"},
      {"EIO on a read", [](platform::HostCalls& c) { c.read = ReadFailsWithEio; }, true,
       platform::kReadFault, EIO, "read", "Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path, "old");
    FileHandle file;
    ASSERT_EQ(platform::OpenFile(host, path, platform::Access::kReadWrite, &file),
              platform::kNoError);
    c.arm(host.calls());
    platform::DosError error;
    if (c.reads) {
      char buffer[8];
      std::size_t done = 0;
      error = platform::ReadFile(host, file, buffer, sizeof buffer, &done);
    } else if (c.arm == cases[2].arm) {
      error = platform::SyncFile(host, file);
    } else {
      error = platform::WriteFile(host, file, "new", 3);
    }
    host.calls() = platform::RealHostCalls();
    Failure failure = platform::FailureOf(host, error);
    EXPECT_EQ(failure.error, c.error);
    EXPECT_EQ(failure.host_errno, c.host_errno);
    EXPECT_EQ(failure.call, c.call);
    EXPECT_EQ(failure.path, path);
    EXPECT_EQ(platform::FailureReason(failure), c.reason);
    platform::CloseFile(host, &file);
  }
}

// A create over an existing file that cannot be cut to nothing hands back
// the host's reason for the cut, after the close of the handle it opened.
TEST_F(FailureValueTest, ACreateWhoseTruncateFailsKeepsTheHostsReason) {
  const std::string path = dir / "OLD";
  WriteBytes(path, "old");
  host.calls().ftruncate = [](int, off_t) {
    errno = EACCES;
    return -1;
  };
  FileHandle file;
  Failure failure = platform::CreateFile(host, path, &file);
  host.calls() = platform::RealHostCalls();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(failure.error, platform::kAccessDenied);
  EXPECT_EQ(failure.host_errno, EACCES);
  EXPECT_EQ(failure.call, "create");
  EXPECT_EQ(failure.path, path);
  EXPECT_EQ(platform::FailureReason(failure), "Permission denied");
  EXPECT_EQ(ReadBytes(path), "old");
}

TEST_F(FailureValueTest, ARefusalOfThePlatformIsThatCallsFailure) {
  // An earlier failure with a path and an errno, which a refusal that set
  // no state of its own would be read as.
  ASSERT_NE(platform::DeleteFile(host, dir / "MISSING"), platform::kNoError);

  FileHandle closed{7};
  Failure write = platform::FailureOf(host, platform::WriteFile(host, closed, "x", 1));
  EXPECT_EQ(write.error, platform::kInvalidHandle);
  EXPECT_EQ(write.host_errno, 0);
  EXPECT_EQ(write.call, "write");
  EXPECT_EQ(write.path, "");
  EXPECT_EQ(platform::FailureReason(write), "Invalid handle");

  ASSERT_NE(platform::DeleteFile(host, dir / "MISSING"), platform::kNoError);
  WriteBytes(dir / "W", "data");
  FileHandle write_only;
  ASSERT_EQ(platform::OpenFile(host, dir / "W", platform::Access::kWrite, &write_only),
            platform::kNoError);
  {
    platform::PieceReader pieces(host, write_only, 4,
                                 [](const void*, std::size_t) -> std::uint64_t { return 0; });
    EXPECT_EQ(platform::LastError(host), platform::kAccessDenied);
    EXPECT_EQ(platform::LastHostErrno(host), 0);
  }
  platform::CloseFile(host, &write_only);
}

}  // namespace
