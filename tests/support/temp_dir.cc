// Test fixtures on real files.
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/testing.h"

namespace fs = std::filesystem;

ScopedTempDir::ScopedTempDir(const std::string& parent) {
  fs::path base = parent.empty() ? fs::temp_directory_path() : fs::path(parent);
  std::string pattern = (base / "talvorn-test-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = std::string(made) + "/";
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  // Read-only entries do not stop the clean-up: give write access back.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteArticle(const std::string& path, std::string_view bytes) {
  WriteBytes(path, bytes);
  std::error_code ignored;
  std::filesystem::last_write_time(
      path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1), ignored);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool PathExists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

void SetTimeOfDay(platform::Host& host, int hour, int minute, int second, int hundredths) {
  platform::DateTime clock;
  clock.hour = hour;
  clock.minute = minute;
  clock.second = second;
  clock.hundredths = hundredths;
  platform::testing::SetClock(host, clock);
}

void MakeDir(const std::string& path) { fs::create_directories(path); }

void PlatformTest::TearDown() { platform::testing::ResetAll(host); }
