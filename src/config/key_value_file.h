// KeyValueFile: reads the configuration file into one buffer taken from the
// program heap and answers look-ups by key. The data is a sequence of
// statements, each ended by ";" (also between double quotes); CR, LF and
// TAB are removed wherever they occur, so line ends mean nothing. A
// statement "key = value" names a setting; keys compare case-blind over
// their first 10 characters; the first matching statement wins, and a
// statement without a key ends every search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/short_string.h"

class KeyValueFile {
 public:
  /// The size of the buffer: only this much of a file is ever seen.
  static constexpr std::size_t kBufferSize = 20480;
  /// Keys compare over this many characters.
  static constexpr std::size_t kKeyWidth = 10;

  KeyValueFile() = default;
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

  /// Reads the first kBufferSize bytes of `file_name`, opened for reading only. False when it cannot be opened
  /// or there is no buffer; errors while reading or closing are dropped.
  bool LoadFile(std::string_view file_name);

  /// The first statement of the data, without CR, LF and TAB, whole.
  std::string FirstStatement();

  /// The statement after the last one read; empty at the end of the data.
  std::string NextStatement();

  /// The key of `statement` (the text before its first "=", cut to 10
  /// characters, then stripped of blanks), and `statement` changed to the
  /// value after that "=". Without "=" the key is empty and `statement`
  /// stays as it is.
  static ShortString<kKeyWidth> SplitKey(std::string* statement);

  /// What is left of the statement where the search for `key` stopped:
  /// the raw value of the first statement with that key, or the remains of
  /// the first statement without a key (empty at the end of the data).
  std::string FindValue(std::string_view key);

  /// The text between the double quotes that begin and end the value
  /// (blanks around them ignored); empty for an unquoted value.
  std::string ReadString(std::string_view key);

  /// The value as a decimal (or "$" hexadecimal) number; 0 when it is not.
  std::int32_t ReadInteger(std::string_view key);

  /// True exactly when the value, stripped of blanks, is TRUE in any case.
  bool ReadBoolean(std::string_view key);

 private:
  char* buffer_ = nullptr;
  std::uint16_t length_ = 0;    // bytes read into the buffer
  std::uint16_t position_ = 0;  // index of the next byte to read, from 0
};
