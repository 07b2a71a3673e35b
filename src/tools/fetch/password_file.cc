#include "tools/fetch/password_file.h"

namespace {

constexpr std::size_t kLongestPassword = 512;

}  // namespace

bool ReadPasswordFile(platform::Host& host, std::string_view path, std::string* password,
                      std::string* reason) {
  password->clear();
  bool others = false;
  std::uint32_t owner = 0;
  if (platform::Failure failure = platform::OthersMayRead(host, path, &others, &owner);
      failure.failed()) {
    *reason = "password file " + std::string(path) + " cannot be read: " +
              platform::FailureReason(failure);
    return false;
  }
  if (others) {
    *reason = "password file " + std::string(path) +
              " may be read by its group or others; make it readable by its owner only "
              "(chmod 600)";
    return false;
  }
  platform::FileHandle file;
  char buffer[kLongestPassword + 2];
  std::size_t done = 0;
  platform::Failure failure = platform::OpenFile(host, path, platform::Access::kRead, &file);
  if (!failure.failed()) {
    failure = platform::ReadFile(host, file, buffer, sizeof buffer, &done);
    platform::CloseFile(host, &file);
  }
  if (failure.failed()) {
    *reason = "password file " + std::string(path) + " cannot be read: " +
              platform::FailureReason(failure);
    return false;
  }
  std::string_view text(buffer, done);
  text = text.substr(0, text.find_first_of("\r\n"));
  if (text.size() > kLongestPassword) {
    *reason = "password file " + std::string(path) + " holds a line longer than " +
              std::to_string(kLongestPassword) + " characters";
    return false;
  }
  if (text.empty()) {
    *reason = "password file " + std::string(path) + " holds no password on its first line";
    return false;
  }
  password->assign(text);
  // The copy on the stack goes as soon as it is read.
  for (char& c : buffer) c = 0;
  return true;
}
