// Fuzzes the configuration reader and the write-back: the input is a
// configuration file. Every statement read lies where the reader says,
// and the write-back's text reads back to the same settings with only
// LASTCHECK changed, and changes no other byte.
#include <string>

#include "common/text.h"
#include "config/config_syntax.h"
#include "config/key_value_file.h"
#include "config/save_settings.h"
#include "fuzz_support.h"
#include "platform/host.h"

namespace {

// A statement's value is the text where the reader placed it, and a
// quoted one holds no quote inside (";" and "=" may be there).
void CheckPlaces(std::string_view text, const ParsedConfig& parsed) {
  for (const ConfigStatement& statement : parsed.Statements) {
    FUZZ_CHECK(statement.ValueStart <= statement.ValueEnd && statement.ValueEnd <= text.size());
    FUZZ_CHECK(text.substr(statement.ValueStart, statement.ValueEnd - statement.ValueStart) ==
               statement.Value);
    std::string_view inner;
    if (IsQuotedValue(statement.Value, &inner)) {
      FUZZ_CHECK(inner.find('"') == std::string_view::npos);
    }
    FUZZ_CHECK(!statement.Key.empty());
  }
}

bool SameStatements(const ParsedConfig& a, const ParsedConfig& b) {
  if (a.Statements.size() != b.Statements.size()) return false;
  bool first = true;
  for (std::size_t i = 0; i < a.Statements.size(); ++i) {
    const ConfigStatement& x = a.Statements[i];
    const ConfigStatement& y = b.Statements[i];
    if (x.Key != y.Key || x.Line != y.Line) return false;
    bool last_check = first && UpperText(x.Key) == "LASTCHECK";
    if (last_check) first = false;
    if (!last_check && x.Value != y.Value) return false;
    if (last_check && y.Value != "2147483647") return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HeapBalance heap(FuzzHost());
  std::string_view text = InputText(data, size);
  ParsedConfig parsed = ParseConfigText(text);
  CheckPlaces(text, parsed);

  // The file as LoadSettings reads it.
  std::string path = WriteFuzzFile("TALVORN.CFG", text);
  KeyValueFile file(FuzzHost());
  file.Init();
  FUZZ_CHECK(file.HasBuffer());
  FUZZ_CHECK(!file.LoadFile(path).failed());
  if (size <= KeyValueFile::kBufferSize) {
    FUZZ_CHECK(file.Statements().size() == parsed.Statements.size());
  }
  file.Done();

  // The write-back keeps every statement but LASTCHECK's value, and every
  // byte outside that value.
  std::string rewritten = RewrittenText(text, 2147483647);
  std::string why = LastCheckRefusal(text);
  if (!parsed.Problems.empty()) {
    FUZZ_CHECK(rewritten.empty());
    return 0;
  }
  if (rewritten.empty()) {
    // Only a LASTCHECK that is no number is left alone.
    FUZZ_CHECK(!why.empty());
    const ConfigStatement* last_check = nullptr;
    for (const ConfigStatement& statement : parsed.Statements) {
      if (last_check == nullptr && UpperText(statement.Key) == "LASTCHECK") last_check = &statement;
    }
    FUZZ_CHECK(last_check != nullptr);
    std::string_view value = last_check->Value;
    if (!value.empty() && value.front() == '-') value.remove_prefix(1);
    FUZZ_CHECK(value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos);
    return 0;
  }
  ParsedConfig again = ParseConfigText(rewritten);
  FUZZ_CHECK(again.Problems.empty());
  CheckPlaces(rewritten, again);
  bool had_last_check = false;
  for (const ConfigStatement& statement : parsed.Statements) {
    if (UpperText(statement.Key) == "LASTCHECK") {
      had_last_check = true;
      FUZZ_CHECK(rewritten.substr(0, statement.ValueStart) == text.substr(0, statement.ValueStart));
      break;
    }
  }
  if (had_last_check) {
    FUZZ_CHECK(SameStatements(parsed, again));
  } else {
    FUZZ_CHECK(again.Statements.size() == parsed.Statements.size() + 1);
    FUZZ_CHECK(UpperText(again.Statements.back().Key) == "LASTCHECK");
  }
  // A temporary of this write-back cut anywhere is known as the program's.
  FUZZ_CHECK(IsLeftTemporary(rewritten, text));
  FUZZ_CHECK(IsLeftTemporary(std::string_view(rewritten).substr(0, rewritten.size() / 2), text));
  return 0;
}
