// The text writer's first failure: the one its platform call handed back,
// kept through a close that fails after it, and the writer's own refusal
// of a write to no file, never an earlier failure of someone else's.
#include <string>

#include "common/text_file.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

using platform::Failure;

class TextWriterFailureTest : public PlatformTest {};

TEST_F(TextWriterFailureTest, AWriteToNoFileIsTheWritersOwnFailure) {
  ASSERT_NE(platform::DeleteFile(host, dir / "MISSING"), platform::kNoError);
  TextWriter never_opened(host);
  EXPECT_EQ(never_opened.WriteLine("x"), platform::kInvalidHandle);
  EXPECT_EQ(never_opened.FirstFailure().error, platform::kInvalidHandle);
  EXPECT_EQ(never_opened.FirstFailure().path, "");
}

TEST_F(TextWriterFailureTest, AFailedCloseAfterAFailedWriteKeepsTheWritesReason) {
  const std::string path = dir / "OUT";
  TextWriter out(host);
  ASSERT_EQ(out.Create(path), platform::kNoError);
  platform::testing::InjectFault(host, platform::testing::Operation::kWrite, 1,
                                 platform::kWriteFault);
  platform::testing::InjectFault(host, platform::testing::Operation::kClose, 1,
                                 platform::kAccessDenied);
  out.WriteLine("text");
  Failure failure = out.Finish();
  EXPECT_EQ(failure.error, platform::kWriteFault);
  EXPECT_EQ(failure.call, "write");
  EXPECT_EQ(failure.path, path);
  EXPECT_EQ(platform::LastError(host), platform::kAccessDenied);  // the close's, on the side
}

}  // namespace
