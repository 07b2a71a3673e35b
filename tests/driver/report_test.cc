// The report's fields: a value can never add a field or a line.
#include "driver/report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReportFieldTest, ControlCharactersAreShownAndEmptyIsADash) {
  struct Case {
    std::string value;
    const char* field;
  } cases[] = {
      {"news/part1", "news/part1"},
      {"", "-"},
      {"a\tb", "a^Ib"},
      {"cr\r", "cr^M"},
      {std::string("nul\0", 4), "nul^@"},
      {"del\x7f", "del^?"},
      {"a b ^", "a b ^"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(ReportField(c.value), c.field);
  }
}

}  // namespace
