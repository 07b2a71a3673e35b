// The provisional executor of this branch (it goes with the file it tests
// when the swapping executor is merged): real children and their ends.
#include <sys/stat.h>

#include "launcher/run_program.h"
#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

class ProvisionalExecTest : public PlatformTest {
 protected:
  std::string Script(const std::string& name, const std::string& body) {
    std::string path = dir / name;
    WriteBytes(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
  }
};

TEST_F(ProvisionalExecTest, GivesTheExitCodeOrTellsTheProgramIsMissing) {
  std::string exits = Script("exits", "exit \"$1\"\n");
  EXPECT_EQ(ExecSwapped(exits, "3"), 3);
  EXPECT_EQ(ExecSwapped(exits, "0"), 0);
  EXPECT_EQ(ExecSwapped(dir / "EXITS", "7"), 7);  // found case-blind
  EXPECT_EQ(ExecSwapped(dir / "missing", ""), 0x0201);
  EXPECT_EQ(ExecSwapped(dir.path(), ""), 0x0201);
  EXPECT_EQ(ExecSwapped("", ""), 0x0201);
}

TEST_F(ProvisionalExecTest, TheArgumentTextIsSplitAndExpandedByTheShell) {
  std::string lists = Script("lists", "for a; do echo \"[$a]\"; done > \"$OUT\"\n");
  WriteBytes(dir / "A.FAQ", "");
  WriteBytes(dir / "B.FAQ", "");
  platform::testing::SetEnvironment({"OUT=" + dir / "out.txt"});
  EXPECT_EQ(ExecSwapped(lists, "-x  " + dir / "*.*"), 0);
  EXPECT_EQ(ReadBytes(dir / "out.txt"),
            "[-x]\n[" + dir / "A.FAQ" + "]\n[" + dir / "B.FAQ" + "]\n");
}

}  // namespace
