// The configuration file reader.
#include "config/key_value_file.h"

#include <algorithm>

#include "common/text.h"
#include "config/setting_keys.h"
#include "platform/platform.h"

void KeyValueFile::Init() {
  Done();
  buffer_ = static_cast<char*>(platform::HeapAllocate(host_, kBufferSize));
  if (buffer_ == nullptr) {
    platform::ConsoleWriteLine(host_, "BufSys: Not enough memory. (req:" +
                                          IntToText(static_cast<std::int32_t>(kBufferSize)) + ")");
  }
}

void KeyValueFile::Done() {
  platform::HeapFree(host_, buffer_);
  buffer_ = nullptr;
  parsed_ = {};
  problems_.clear();
}

platform::Failure KeyValueFile::LoadFile(std::string_view file_name) {
  parsed_ = {};
  problems_.clear();
  if (buffer_ == nullptr) return platform::Failure{platform::kNotEnoughMemory, 0, {}, {}};
  platform::FileHandle file;
  if (platform::Failure failure = platform::OpenFile(host_, file_name, platform::Access::kRead,
                                                      &file, platform::Sharing::kDenyNone); failure.failed()) {
    return failure;
  }
  std::size_t total = 0;
  std::size_t got = 0;
  platform::Failure failure;
  while (total < kBufferSize &&
         !(failure = platform::ReadFile(host_, file, buffer_ + total, kBufferSize - total, &got))
              .failed() &&
         got > 0) {
    total += got;
  }
  // One byte more tells a file that fills the buffer from a longer one.
  char beyond = 0;
  bool longer = !failure.failed() && total == kBufferSize &&
                platform::ReadFile(host_, file, &beyond, 1, &got) == platform::kNoError && got == 1;
  platform::CloseFile(host_, &file);
  // A read that failed half way would be taken for a shorter file.
  if (failure.failed()) return failure;
  std::string_view text(buffer_, total);
  parsed_ = ParseConfigText(text);
  problems_ = parsed_.Problems;
  std::vector<ConfigProblem> keys = CheckStatements(parsed_.Statements);
  problems_.insert(problems_.end(), keys.begin(), keys.end());
  if (longer) {
    int line = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    problems_.push_back({line, "the file is longer than the " + std::to_string(kBufferSize) +
                                   " bytes the reader takes"});
  }
  std::stable_sort(problems_.begin(), problems_.end(),
                   [](const ConfigProblem& a, const ConfigProblem& b) { return a.Line < b.Line; });
  return {};
}

const ConfigStatement* KeyValueFile::Find(std::string_view key) const {
  for (const ConfigStatement& statement : parsed_.Statements) {
    if (UpperText(statement.Key) == UpperText(key).view()) return &statement;
  }
  return nullptr;
}

std::string KeyValueFile::ReadString(std::string_view key) const {
  const ConfigStatement* statement = Find(key);
  std::string_view inner;
  if (statement == nullptr || !IsQuotedValue(statement->Value, &inner)) return {};
  return std::string(inner);  // whole: a cut path names another
}

std::int32_t KeyValueFile::ReadInteger(std::string_view key) const {
  const ConfigStatement* statement = Find(key);
  std::int64_t number = 0;
  if (statement == nullptr || !ParseWholeNumber(statement->Value, &number)) return 0;
  return static_cast<std::int32_t>(number);
}

bool KeyValueFile::ReadBoolean(std::string_view key) const {
  const ConfigStatement* statement = Find(key);
  return statement != nullptr && UpperText(statement->Value) == "TRUE";
}
