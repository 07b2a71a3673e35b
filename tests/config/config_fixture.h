// A home directory with a configuration file, the clock fixed, and the run
// state, the settings and the run log put back after each test.
#pragma once

#include <string>

#include "common/types.h"
#include "config/settings.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "runlog/run_log.h"
#include "support/temp_dir.h"

class ConfigTest : public PlatformTest {
 protected:
  void SetUp() override {
    platform::DateTime time;
    time.year = 1994, time.month = 6, time.day = 5, time.day_of_week = 0;
    time.hour = 7, time.minute = 5, time.second = 9;
    platform::testing::SetClock(time);
    platform::testing::SetEnvironment({});
    saved_directory_ = platform::CurrentDirectory();
    platform::ChangeDirectory(dir.path());
    home = dir / "home/";
    MakeDir(home);
    ::Run = RunState{};
    ::Run.HomeDir = home;
    Settings = RunSettings{};
  }

  void TearDown() override {
    MainLog().CloseRunLog();
    platform::ChangeDirectory(saved_directory_);
    ::Run = RunState{};
    Settings = RunSettings{};
    PlatformTest::TearDown();
  }

  void WriteConfig(const std::string& text,
                   const std::string& name = "TALVORN.CFG") {
    WriteBytes(home + name, text);
  }

  /// Opens the run log at level 6 on LOG.TXT in the home directory.
  void OpenTestLog() { MainLog().OpenRunLog(home + "LOG.TXT", 6, "test"); }

  /// The run log's lines after its header, up to here.
  std::string LogText() {
    MainLog().CloseRunLog();
    std::string text = ReadBytes(home + "LOG.TXT");
    std::size_t date = text.find("= 07:05:09 LogDate: Sun, 05 Jun 1994\r\n");
    return date == std::string::npos ? text : text.substr(date + 38);
  }

  std::string home;

 private:
  std::string saved_directory_;
};
