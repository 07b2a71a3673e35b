// KeyValueFile: reads the configuration file into one buffer taken from the
// program heap, reads its statements strictly (config_syntax.h) and answers
// look-ups by key. Keys compare case-blind and whole; a file that reads
// with a problem is refused by its caller, so a look-up meets only
// statements taken as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/short_string.h"
#include "config/config_syntax.h"
#include "platform/platform.h"

class KeyValueFile {
 public:
  /// The size of the buffer: a longer file is refused (a problem on the
  /// line where the buffer ends).
  static constexpr std::size_t kBufferSize = 20480;

  /// A reader that takes its buffer from `host`'s heap and reads there.
  explicit KeyValueFile(platform::Host& host) : host_(host) {}
  KeyValueFile(const KeyValueFile&) = delete;
  KeyValueFile& operator=(const KeyValueFile&) = delete;
  ~KeyValueFile() { Done(); }

  /// Takes the buffer from the program heap. Without memory, writes the
  /// console line "BufSys: Not enough memory. (req:20480)" and leaves the
  /// object without a buffer; the caller tests HasBuffer.
  void Init();

  /// Gives the buffer back; the object is then without a buffer.
  void Done();

  bool HasBuffer() const { return buffer_ != nullptr; }

  /// Reads `file_name`, opened for reading only, and its statements. The
  /// failure when it cannot be opened or read, or there is no buffer.
  platform::Failure LoadFile(std::string_view file_name);

  /// The statements read, in their order.
  const std::vector<ConfigStatement>& Statements() const { return parsed_.Statements; }

  /// What cannot be taken as written: the syntax, the keys and the values
  /// (setting_keys.h), in the order of the lines.
  const std::vector<ConfigProblem>& Problems() const { return problems_; }

  /// The statement of `key`, or nullptr.
  const ConfigStatement* Find(std::string_view key) const;

  /// The text between the double quotes of the value, whole; empty when
  /// missing.
  std::string ReadString(std::string_view key) const;

  /// The value as a whole number; 0 when missing.
  std::int32_t ReadInteger(std::string_view key) const;

  /// True when the value is TRUE in any case; false when missing.
  bool ReadBoolean(std::string_view key) const;

 private:
  platform::Host& host_;
  char* buffer_ = nullptr;
  ParsedConfig parsed_;
  std::vector<ConfigProblem> problems_;
};
