// Whole runs where the home has seen another user: a lock file left by a
// run of someone else, which this user may only read, and a run as root
// in the home of the BBS user. Run as root (as CI runs), the BBS user is
// uid 65534 and its runs go through setpriv; run as another user, the
// cases that need root are skipped.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/night_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kBbsUser = 65534;

bool IsRoot() { return ::geteuid() == 0; }

void ChangeOwnerOfTree(const std::string& root, uid_t user) {
  ASSERT_EQ(::lchown(root.c_str(), user, user), 0);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0) << entry.path();
  }
}

uid_t OwnerOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_uid;
}

class OtherUserTest : public NightTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    LayOut(dir / "bbs/");
    cwd = dir.path();
    WriteExtractList("NEWS news/ Introductions to the newsgroups\r\n");
    Message(1, "news/part1", "Introduction", "first part\n");
    WriteBytes(home + "TALVORN.CFG",
               "FAQPATH = \"" + base + "spool\";\r\nTMPPATH = \"" + base + "tmp\";\r\n"
               "OUTPATH = \"" + base + "out\";\r\nLOGFILE = \"TALVORN.LOG\";\r\n"
               "LOGLEVEL = 3;\r\nMAKETICK = FALSE;\r\nCOMPRESS = \"zip -j -q\";\r\n");
  }

  // A run as the BBS user: uid 65534 when the test is root's, else the
  // test's own user.
  ProgramRun RunAsBbsUser(const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> all;
    std::string program = BuiltProgram("talvorn");
    if (IsRoot()) {
      all = {"--reuid=" + std::to_string(kBbsUser), "--regid=" + std::to_string(kBbsUser),
             "--clear-groups", program};
      program = "/usr/bin/setpriv";
    }
    all.insert(all.end(), arguments.begin(), arguments.end());
    return Talvorn(all, {}, program);
  }

  std::vector<std::string> Environment() const override {
    return {"TALVORN=" + home, "PATH=/usr/bin:/bin"};
  }

};

// TALVORN.LCK left by another user's run, which this user may only read:
// flock needs no write access, so the lock still keeps two runs apart,
// and a night runs once it is free. The file stays as it was.
TEST_F(OtherUserTest, ALockFileThisUserMayOnlyReadStillLocks) {
  std::string lock = home + "TALVORN.LCK";
  WriteBytes(lock, "");
  if (IsRoot()) {
    ChangeOwnerOfTree(base, kBbsUser);
    ASSERT_EQ(::chown(lock.c_str(), 0, 0), 0);  // root's, 0644
  } else {
    ASSERT_EQ(::chmod(lock.c_str(), 0444), 0);
  }
  const uid_t owner = OwnerOf(lock);

  int held = ::open(lock.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ProgramRun locked = RunAsBbsUser();
  EXPECT_EQ(locked.exit_code, 5) << locked.errors;
  EXPECT_EQ(locked.errors, "Another run holds the lock " + lock + ".. This run changed nothing.\n");
  EXPECT_FALSE(fs::exists(base + "out"));
  ::close(held);

  ProgramRun run = RunAsBbsUser();
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(fs::exists(base + "out/NEWS.zip"));
  EXPECT_EQ(OwnerOf(lock), owner);
  EXPECT_EQ(ReadBytes(lock), "");
}

// Root runs by hand in the BBS user's home: the run refuses before it
// makes anything, -Check warns, -Report (which writes nothing) goes on,
// and the BBS user's own night is not locked out afterwards.
TEST_F(OtherUserTest, ARootRunInAnotherUsersHomeRefusesToStart) {
  if (!IsRoot()) GTEST_SKIP() << "needs root, to be root in another user's home";
  ChangeOwnerOfTree(base, kBbsUser);
  std::string config = ReadBytes(home + "TALVORN.CFG");
  const passwd* user = ::getpwuid(kBbsUser);
  std::string name = user != nullptr ? user->pw_name : "uid 65534";

  ProgramRun run = Talvorn();
  EXPECT_EQ(run.exit_code, 2);
  std::string words = "his run is root's, but the home directory " + home + " belongs to " +
                      name + ": the lock, log and work files a run made as root would lock " +
                      name + "'s runs out";
  EXPECT_TRUE(run.errors.starts_with("T" + words + ". Run it as " + name)) << run.errors;
  EXPECT_TRUE(run.errors.ends_with("or give the home to root.. This run changed nothing.\n"))
      << run.errors;
  EXPECT_EQ(ReadBytes(home + "TALVORN.CFG"), config);
  EXPECT_EQ(fs::directory_iterator(home) == fs::directory_iterator(), false);
  std::set<std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(home)) {
    entries.insert(entry.path().filename());
  }
  EXPECT_EQ(entries, (std::set<std::string>{"EXTRACT.LST", "TALVORN.CFG"}));
  EXPECT_FALSE(fs::exists(base + "tmp"));
  EXPECT_FALSE(fs::exists(base + "out"));

  ProgramRun check = Talvorn({"-Check"});
  EXPECT_TRUE(Has(check.output, home + "TALVORN.CFG: warning: t" + words +
                                    "; a run as root here refuses to start"))
      << check.output;
  ProgramRun report = Talvorn({"-Report"});
  EXPECT_EQ(report.exit_code, 0) << report.errors;

  ProgramRun night = RunAsBbsUser();
  EXPECT_EQ(night.exit_code, 0) << night.output << night.errors;
  EXPECT_TRUE(fs::exists(base + "out/NEWS.zip"));
  for (const std::string& made : {home + "TALVORN.LCK", home + "TALVORN.LOG",
                                  base + "out/NEWS.zip", base + "tmp"}) {
    EXPECT_EQ(OwnerOf(made), kBbsUser) << made;
  }
}

}  // namespace
