// A launcher test runs in its own temporary directory as the current
// directory, with a fresh launcher state of its own, and the platform reset
// after.
#pragma once

#include <string>

#include "launcher/launcher_state.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

class LauncherTest : public PlatformTest {
 protected:
  void SetUp() override {
    saved_directory_ = platform::CurrentDirectory();
    ASSERT_EQ(platform::ChangeDirectory(host, dir.path()), platform::kNoError);
  }
  void TearDown() override {
    platform::ChangeDirectory(host, saved_directory_);
    PlatformTest::TearDown();
  }

  /// `text` with every "$D" replaced by the temporary directory (which
  /// ends in "/").
  std::string InDir(std::string text) const {
    for (std::size_t at; (at = text.find("$D")) != std::string::npos;) {
      text.replace(at, 2, dir.path());
    }
    return text;
  }

  /// An executable file that does nothing.
  void MakeProgram(const std::string& name) { WriteBytes(dir / name, "#!/bin/sh\n"); }

  LauncherState launcher;

 private:
  std::string saved_directory_;
};
