// The process services tests set: clock, environment, command line, console,
// heap limit and the exit chain.
#include <cstdio>

#include "platform/platform.h"
#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

class ProcessTest : public PlatformTest {};

TEST_F(ProcessTest, ClockEnvironmentAndCommandLineCanBeSet) {
  platform::DateTime fixed;
  fixed.year = 2026;
  fixed.hundredths = 42;
  platform::testing::SetClock(host, fixed);
  EXPECT_EQ(platform::Now(host).year, 2026);
  EXPECT_EQ(platform::Now(host).hundredths, 42);

  platform::testing::SetEnvironment(host, {"PATH=/bin", "x=y"});
  EXPECT_EQ(platform::EnvironmentEntries(host).size(), 2u);

  platform::testing::SetCommandLine(host, {"-Rescan"}, "/opt/talvorn/talvorn");
  EXPECT_EQ(platform::CommandLineParameters(host).at(0), "-Rescan");
  EXPECT_EQ(platform::ProgramPath(host), "/opt/talvorn/talvorn");
}

TEST_F(ProcessTest, ConsoleLinesEndInCrLf) {
  std::string console;
  platform::testing::CaptureConsole(host, &console);
  platform::ConsoleWriteLine(host, "Ready...");
  platform::ConsoleWrite(host, "1/2\r");
  EXPECT_EQ(console, "Ready...\r\n1/2\r");
}

TEST_F(ProcessTest, HeapRequestsBeyondTheLimitReturnNothing) {
  platform::testing::SetHeapLimit(host, 30000);
  void* first = platform::HeapAllocate(host, 20480);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(platform::HeapAllocate(host, 12800), nullptr);
  EXPECT_EQ(platform::HeapInUse(host), 20480u);
  platform::HeapFree(host, first);
  void* second = platform::HeapAllocate(host, 12800);
  EXPECT_NE(second, nullptr);
  platform::HeapFree(host, second);
  EXPECT_EQ(platform::HeapInUse(host), 0u);
}

std::string order;
void SecondProcedure() {
  order += "second";
  std::fputs(order.c_str(), stderr);
}
platform::ExitProcedure saved = nullptr;
platform::Host* chain_host = nullptr;  // the Host whose exit chain runs
void FirstProcedure() {
  platform::InstallExitProcedure(*chain_host, saved);
  order += "first ";
}

TEST(ExitChainTest, RunsEveryProcedureOnceThenExits) {
  EXPECT_EXIT(
      {
        platform::Host host;
        chain_host = &host;
        platform::InstallExitProcedure(host, SecondProcedure);
        saved = platform::CurrentExitProcedure(host);
        platform::InstallExitProcedure(host, FirstProcedure);
        platform::EndProgram(host, 6);
      },
      ::testing::ExitedWithCode(6), "^first second$");
}

}  // namespace

namespace {

// A crash at call N ends the process there: the Nth faultable call never
// happens, the ones before it did.
TEST_F(ProcessTest, AnInjectedCrashEndsTheProcessAtThatCall) {
  // Forked, not run afresh: the child must see this test's directory.
  GTEST_FLAG_SET(death_test_style, "fast");
  std::string first = dir / "first";
  std::string second = dir / "second";
  EXPECT_EXIT(
      {
        platform::testing::InjectCrash(host, 3);  // create, close, then the second create
        platform::FileHandle file;
        platform::CreateFile(host, first, &file);
        platform::CloseFile(host, &file);
        platform::CreateFile(host, second, &file);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(platform::testing::kCrashExitCode), "");
  EXPECT_TRUE(PathExists(first));
  EXPECT_FALSE(PathExists(second));
}

}  // namespace
