// A write that fails and whose cleanup fails in its turn: each writer that
// cleans up after a failure logs the write's reason, not the cleanup's.
// The host's own calls fail for the one file each case names (a full
// disk for its write, a refusal for its deletion or take-back), so the
// reasons are the host's words and every other file of the run is
// written as usual.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <string>

#include "config/save_settings.h"
#include "intake/faq_filing.h"
#include "intake/message_headers.h"
#include "intake/unknown_names.h"
#include "packaging/packaging_pass.h"
#include "platform/host_calls.h"
#include "packaging_fixture.h"

namespace {

// The leaf of the file whose writes and cleanup fail; the host calls are
// plain functions, so it cannot travel in a capture.
std::string failing_leaf;

bool IsFailingFile(const std::string& path) {
  return !failing_leaf.empty() && path.size() >= failing_leaf.size() &&
         path.compare(path.size() - failing_leaf.size(), failing_leaf.size(), failing_leaf) == 0;
}

std::string PathOfDescriptor(int fd) {
  char link[PATH_MAX];
  ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link);
  return n < 0 ? std::string() : std::string(link, static_cast<std::size_t>(n));
}

ssize_t WriteFillsTheDisk(int fd, const void* buffer, size_t size) {
  if (IsFailingFile(PathOfDescriptor(fd))) {
    errno = ENOSPC;
    return -1;
  }
  return ::write(fd, buffer, size);
}

int UnlinkRefused(const char* path) {
  if (IsFailingFile(path)) {
    errno = EACCES;
    return -1;
  }
  return ::unlink(path);
}

int TruncateRefused(int fd, off_t length) {
  if (IsFailingFile(PathOfDescriptor(fd))) {
    errno = EACCES;
    return -1;
  }
  return ::ftruncate(fd, length);
}

class CleanupKeepsReasonTest : public PackagingTest {
 protected:
  void SetUp() override {
    PackagingTest::SetUp();
    context.settings.Make4Dos = true;
    context.settings.MakeTick = true;
    context.settings.TickArea = "GENERAL";
    context.settings.TickNode = "2:280/1";
    WriteExtractList("NEWS news/ Introductions\r\n");
    MakeDir(dir / "spool");
  }
  void TearDown() override {
    failing_leaf.clear();
    PackagingTest::TearDown();
  }

  void FileOneFaq() {
    std::string path = dir / "spool/1";
    WriteBytes(path, "Subject: Intro\nArchive-name: news/intro\n\nBody line\n");
    ASSERT_TRUE(ReadMessageHeaders(host, context.settings, read_buffer, path, &context.message));
    context.message.Path = path;
    (void)FileFaq(context, filing, read_buffer, path);
  }
};

TEST_F(CleanupKeepsReasonTest, AFailedWriteIsLoggedWithItsReasonAfterAFailedCleanup) {
  const struct {
    const char* writer;
    std::string leaf;  // the file whose write fails
    void (*cleanup_fails)(platform::HostCalls&);
    std::function<void()> run;
    std::string line;  // the log line, up to its reason
  } cases[] = {
      {"DESCRIPT.ION of the output directory", "/!DESCRIP.$$$",
       [](platform::HostCalls& c) { c.unlink = UnlinkRefused; },
       [&] {
         WorkDirectory("NEWS", "A.FAQ        A\r\n");
         (void)PackAllGroups(context, read_buffer);
       },
       "! Couldn't add the entries of NEWS.ZIP to " + Out("DESCRIPT.ION") + ": "},
      {"the TIC file", "/!NEWS.$$$", [](platform::HostCalls& c) { c.unlink = UnlinkRefused; },
       [&] {
         WorkDirectory("NEWS", "A.FAQ        A\r\n");
         (void)PackAllGroups(context, read_buffer);
       },
       "! Error while creating TIC file " + Out("NEWS.TIC") + ": "},
      {"the configuration's write-back", "/TALVORN.$$$",
       [](platform::HostCalls& c) { c.unlink = UnlinkRefused; },
       [&] {
         WriteBytes(dir / "TALVORN.CFG", "LASTCHECK = 5;\r\n");
         context.run.CfgName = "TALVORN.CFG";
         context.run.LastMessage = 9;
         (void)SaveSettings(context);
       },
       "! Couldn't store LASTCHECK in " + (dir / "TALVORN.CFG") +
           ": no temporary file could be written beside it: "},
      {"a FAQ's entry in its work directory", "/tmp/NEWS/DESCRIPT.ION",
       [](platform::HostCalls& c) { c.ftruncate = TruncateRefused; }, [&] { FileOneFaq(); },
       "! Couldn't write " + (dir / "tmp/NEWS/INTRO.FAQ") + " from " + (dir / "spool/1") + ": "},
      {"the list of unknown archive names", "/UNKNOWN.LST",
       [](platform::HostCalls& c) { c.ftruncate = TruncateRefused; },
       [&] {
         context.settings.Unknown = "UNKNOWN.LST";
         (void)AddUnknownName(context, "comp/unknown", "Unknown");
       },
       "! Cannot write to UNKNOWN.LST. " + (dir / "UNKNOWN.LST") + ": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writer);
    RestartLog();
    failing_leaf = c.leaf;
    host.calls().write = WriteFillsTheDisk;
    c.cleanup_fails(host.calls());
    c.run();
    host.calls() = platform::RealHostCalls();
    failing_leaf.clear();
    std::string log = LogMessages();
    EXPECT_NE(log.find(c.line + "No space left on device"), std::string::npos) << log;
    EXPECT_EQ(log.find("Permission denied"), std::string::npos) << log;
    std::filesystem::remove_all(dir / "tmp");
    std::filesystem::remove_all(dir / "out");
    MakeDir(dir / "tmp");
    MakeDir(dir / "out");
  }
}

}  // namespace
