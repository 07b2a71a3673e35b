// The shipped command interpreter: "/C batch parameters" runs the batch
// file with /bin/sh, whatever interpreter parameters come first.
#include "platform/host.h"
#include "platform/host_child.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using Kind = platform::HostChildEnd::Kind;

class TalvornCommandTest : public PlatformTest {
 protected:
  void SetUp() override {
    // DOFAQS.BAT is a shell script; it need not be executable.
    WriteBytes(dir / "DOFAQS.BAT",
               "echo \"$0\" > " + dir / "ran\n"
               "for a; do printf '[%s]\\n' \"$a\" >> " + dir / "ran; done\n"
               "exit 7\n");
  }

  platform::HostChildEnd Run(const std::string& tail) {
    platform::HostChildRequest request;
    request.program = BuiltProgram("talvorn-command");
    request.command_tail = tail;
    request.environment = {"PATH=/usr/bin:/bin"};
    return platform::RunHostChild(host, request);
  }

  platform::Host host;
};

TEST_F(TalvornCommandTest, RunsTheBatchFileWithItsParameters) {
  for (const char* before : {"", "/E:512 ", "/E:512 /P "}) {
    SCOPED_TRACE(before);
    for (const char* c : {"/C", "/c"}) {
      platform::HostChildEnd end =
          Run(before + std::string(c) + " " + dir / "DOFAQS.BAT" + " GROUP /out/ FAQ ZIP");
      EXPECT_EQ(end.kind, Kind::kExited);
      EXPECT_EQ(end.code, 7);  // the batch file's own exit code
      EXPECT_EQ(ReadBytes(dir / "ran"),
                dir / "DOFAQS.BAT\n[GROUP]\n[/out/]\n[FAQ]\n[ZIP]\n");
    }
  }
}

// A batch file from a DOS BBS: CR LF line ends, and a last line without
// one. No CR reaches a word the shell passes on.
TEST_F(TalvornCommandTest, DosLineEndsAreTakenOff) {
  WriteBytes(dir / "DOS.BAT",
             "echo \"$0\" > " + dir / "ran\r\n"
             "for a; do printf '[%s]\\n' \"$a\" >> " + dir / "ran; done\r\n"
             "printf '[%s]\\n' BBSAD.TXT >> " + dir / "ran\r\n"
             "exit 5");
  WriteBytes(dir / "EOF.BAT", "echo \"$0\" > " + dir / "ran\r\n\x1A");
  platform::HostChildEnd end = Run("/C " + dir / "DOS.BAT" + " GROUP /out/");
  EXPECT_EQ(end.kind, Kind::kExited);
  EXPECT_EQ(end.code, 5);
  EXPECT_EQ(ReadBytes(dir / "ran"), dir / "DOS.BAT\n[GROUP]\n[/out/]\n[BBSAD.TXT]\n");

  // The Ctrl-Z that ends a DOS text is no command (the shell would end
  // with 127 for it).
  end = Run("/C " + dir / "EOF.BAT");
  EXPECT_EQ(end.kind, Kind::kExited);
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(ReadBytes(dir / "ran"), dir / "EOF.BAT\n");
}

TEST_F(TalvornCommandTest, WithoutBatchFileItFails) {
  for (std::string tail : {std::string(""), std::string("/E:512"), std::string("/E:512 /c"),
                           "/c " + dir / "MISSING.BAT"}) {
    SCOPED_TRACE(tail);
    platform::HostChildEnd end = Run(tail);
    EXPECT_EQ(end.kind, Kind::kExited);
    EXPECT_NE(end.code, 0);
    EXPECT_FALSE(PathExists(dir / "ran"));
  }
}

}  // namespace
