// Program kinds: missing, program, batch file by ".BAT" in upper case.
#include "launcher/program_kind.h"

#include "launcher_fixture.h"

namespace {

class ProgramKindTest : public LauncherTest {};

TEST_F(ProgramKindTest, KindFromTheFileAndThePathText) {
  MakeProgram("PACK.BAT");
  MakeProgram("pack.bat");
  MakeProgram("TOOL.BATCH");
  MakeProgram("ZIP");
  MakeDir(dir / "DIR.BAT");
  struct Case {
    const char* path;
    std::int16_t kind;
  } const cases[] = {
      {"$DPACK.BAT", 2},
      {"PACK.BAT", 2},        // the current directory
      {"$Dpack.bat", 1},      // lower case: started directly
      {"$DTOOL.BATCH", 2},    // ".BAT" anywhere
      {"$DZIP", 1},
      {"$Dzip", 1},           // names compare case-blind
      {"$DMISSING", -1},
      {"$DZIP.EXE", -1},      // no extension is added or taken away
      {"$DDIR.BAT", -1},      // a directory is no program
      {"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileKind(host, InDir(c.path)), c.kind);
    EXPECT_EQ(IsPlainFile(host, InDir(c.path)), c.kind != -1);
  }
}

}  // namespace
