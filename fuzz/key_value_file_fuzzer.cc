// Fuzzes the configuration reader: the input is a configuration file,
// read back statement by statement and looked up by the keys it holds and
// by the program's own.
#include <algorithm>
#include <string>

#include "config/key_value_file.h"
#include "fuzz_support.h"

namespace {

constexpr std::string_view kKnownKeys[] = {"FAQPATH", "LASTCHECK", "BUFFERIO", "COMPRESS",
                                          "TICKNODE", "LOGLEVEL"};
// Key look-ups per input read the data again each; a few are enough.
constexpr int kLookedUpStatements = 8;

void LookUp(KeyValueFile& file, std::string_view key) {
  Text raw = file.FindValue(key);
  Text quoted = file.ReadString(key);
  FUZZ_CHECK(quoted.size() + 2 <= raw.size() || quoted.empty());
  file.ReadInteger(key);
  file.ReadBoolean(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = WriteFuzzFile("TALVORN.CFG", InputText(data, size));
  KeyValueFile file;
  file.Init();
  FUZZ_CHECK(file.HasBuffer());
  FUZZ_CHECK(file.LoadFile(path));

  // Only the buffer's share of the file is seen: one statement per ";" in
  // it and one after the last, and then nothing more.
  std::string_view seen = InputText(data, std::min(size, KeyValueFile::kBufferSize));
  std::size_t statements = std::count(seen.begin(), seen.end(), ';') + 1;
  Text statement = file.FirstStatement();
  for (std::size_t n = 1; n <= statements; ++n, statement = file.NextStatement()) {
    if (n > kLookedUpStatements) continue;
    Text value = statement;
    ShortString<KeyValueFile::kKeyWidth> key = KeyValueFile::SplitKey(&value);
    FUZZ_CHECK(value.size() <= statement.size());
    if (key.empty()) continue;
    LookUp(file, key);
    // The look-up moved the reading position: walk back to this statement.
    Text again = file.FirstStatement();
    for (std::size_t i = 1; i < n; ++i) again = file.NextStatement();
    FUZZ_CHECK(again == statement);
  }
  FUZZ_CHECK(statement.empty());
  FUZZ_CHECK(file.NextStatement().empty());
  for (std::string_view key : kKnownKeys) LookUp(file, key);
  file.Done();
  return 0;
}
