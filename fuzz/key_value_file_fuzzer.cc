// Fuzzes the configuration reader: the input is a configuration file,
// read back statement by statement, each key looked up as it comes.
#include <algorithm>
#include <set>
#include <string>

#include "common/text.h"
#include "config/key_value_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HeapBalance heap;
  std::string path = WriteFuzzFile("TALVORN.CFG", InputText(data, size));
  KeyValueFile file;
  file.Init();
  FUZZ_CHECK(file.HasBuffer());
  FUZZ_CHECK(file.LoadFile(path));

  // Only the buffer's share of the file is seen: one statement per ";" in
  // it and one after the last, and then nothing more.
  std::string_view seen = InputText(data, std::min(size, KeyValueFile::kBufferSize));
  std::size_t statements = std::count(seen.begin(), seen.end(), ';') + 1;
  std::set<std::string> keys_before;
  bool keyless_before = false;
  Text statement = file.FirstStatement();
  for (std::size_t n = 1; n <= statements; ++n, statement = file.NextStatement()) {
    Text value = statement;
    ShortString<KeyValueFile::kKeyWidth> key = KeyValueFile::SplitKey(&value);
    if (key.empty()) {
      keyless_before = true;
      continue;
    }
    // The first statement with a key is what a search for it finds; the
    // search stops on it, so the walk goes on from here.
    if (!keyless_before && keys_before.insert(UpperText(key).str()).second) {
      FUZZ_CHECK(file.FindValue(key) == value);
    }
  }
  FUZZ_CHECK(statement.empty());
  FUZZ_CHECK(file.NextStatement().empty());

  Text quoted = file.ReadString("FAQPATH");
  FUZZ_CHECK(quoted.size() + 2 <= file.FindValue("FAQPATH").size() || quoted.empty());
  file.ReadInteger("LASTCHECK");
  file.ReadBoolean("BUFFERIO");
  file.Done();
  return 0;
}
