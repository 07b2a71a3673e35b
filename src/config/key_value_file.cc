// The configuration file reader.
#include "config/key_value_file.h"

#include <cstring>

#include "common/text.h"
#include "platform/platform.h"

namespace {

bool IsRemoved(char c) { return c == '\r' || c == '\n' || c == '\t'; }

}  // namespace

void KeyValueFile::Init() {
  Done();
  buffer_ = static_cast<char*>(platform::HeapAllocate(kBufferSize));
  if (buffer_ == nullptr) {
    platform::ConsoleWriteLine("BufSys: Not enough memory. (req:" +
                               IntToText(static_cast<std::int32_t>(kBufferSize)) + ")");
  }
}

void KeyValueFile::Done() {
  platform::HeapFree(buffer_);
  buffer_ = nullptr;
  length_ = 0;
  position_ = 0;
}

bool KeyValueFile::LoadFile(std::string_view file_name) {
  if (buffer_ == nullptr) return false;
  std::memset(buffer_, 0, kBufferSize);
  length_ = 0;
  position_ = 0;
  platform::FileHandle file;
  if (platform::OpenFile(file_name, platform::Access::kRead, &file,
                         platform::Sharing::kDenyNone) != platform::kNoError) {
    return false;
  }
  std::size_t total = 0;
  std::size_t got = 0;
  while (total < kBufferSize &&
         platform::ReadFile(file, buffer_ + total, kBufferSize - total, &got) ==
             platform::kNoError &&
         got > 0) {
    total += got;
  }
  length_ = static_cast<std::uint16_t>(total);
  platform::CloseFile(&file);
  return true;
}

std::string KeyValueFile::FirstStatement() {
  position_ = 0;
  return NextStatement();
}

std::string KeyValueFile::NextStatement() {
  std::string statement;
  while (position_ < length_ && buffer_[position_] != ';') {
    char c = buffer_[position_];
    if (!IsRemoved(c)) statement += c;  // whole: a cut path names another
    ++position_;
  }
  if (position_ < length_) ++position_;  // past the ";"
  return statement;
}

ShortString<KeyValueFile::kKeyWidth> KeyValueFile::SplitKey(std::string* statement) {
  std::string_view text = *statement;
  std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return {};
  ShortString<kKeyWidth> cut = text.substr(0, equals);
  ShortString<kKeyWidth> key = TrimBlanks(cut);
  *statement = std::string(text.substr(equals + 1));
  return key;
}

std::string KeyValueFile::FindValue(std::string_view key) {
  ShortString<kKeyWidth> wanted = UpperText(key.substr(0, kKeyWidth));
  std::string statement = FirstStatement();
  ShortString<kKeyWidth> found = UpperText(SplitKey(&statement));
  while (!found.empty() && !(found == wanted)) {
    statement = NextStatement();
    found = UpperText(SplitKey(&statement));
  }
  return statement;
}

std::string KeyValueFile::ReadString(std::string_view key) {
  std::string value = FindValue(key);
  std::string_view text = TrimBlanks(value);
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return {};
  return std::string(text.substr(1, text.size() - 2));
}

std::int32_t KeyValueFile::ReadInteger(std::string_view key) {
  std::string value = FindValue(key);
  return TextToInt(TrimBlanks(value));
}

bool KeyValueFile::ReadBoolean(std::string_view key) {
  std::string value = FindValue(key);
  return UpperText(TrimBlanks(value)) == "TRUE";
}
