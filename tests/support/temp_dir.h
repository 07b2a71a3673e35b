// Test fixtures: a fresh temporary directory that is removed afterwards,
// small file helpers, and a platform reset around every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/host.h"

/// Makes a fresh directory under the system's temporary directory and
/// removes it with everything in it when destroyed.
class ScopedTempDir {
 public:
  /// Under `parent` when it is given, else under the system's temporary
  /// directory.
  explicit ScopedTempDir(const std::string& parent = "");
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  /// The directory, ending in "/".
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + std::string(name); }

 private:
  std::string path_;
};

/// Writes `bytes` to `path`, replacing it.
void WriteBytes(const std::string& path, std::string_view bytes);

/// A news article as a run finds it once the night's fetch is done:
/// written, and its time of last change an hour back, so that it does not
/// count as still being written.
void WriteArticle(const std::string& path, std::string_view bytes);

/// The whole content of `path`; empty when it cannot be read.
std::string ReadBytes(const std::string& path);

bool PathExists(const std::string& path);

/// Sets `host`'s clock to this time of day (on the default date).
void SetTimeOfDay(platform::Host& host, int hour, int minute, int second, int hundredths = 0);
void MakeDir(const std::string& path);

/// A test fixture with a temporary directory and a platform of its own,
/// built afresh for each test and handed to what the test runs, and
/// its test settings undone after it.
class PlatformTest : public ::testing::Test {
 protected:
  void TearDown() override;
  platform::Host host;
  ScopedTempDir dir;
};
