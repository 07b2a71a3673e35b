// Showing what an editor does not: code points for well-formed UTF-8,
// the byte for controls and for what is not UTF-8.
#include "common/shown_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownTextTest, EveryByteAnEditorDoesNotShowAsItselfIsNamed) {
  struct {
    std::string_view text;
    const char* shown;
  } cases[] = {
      {"LOGLEVEL = 3;", "LOGLEVEL = 3;"},
      {"LOGLEVEL\xC2\xA0", "LOGLEVEL<U+00A0>"},          // no-break space
      {"\xEF\xBB\xBF" "FAQPATH", "<U+FEFF>FAQPATH"},     // byte-order mark
      {"\xE2\x80\x8B", "<U+200B>"},                      // zero-width space
      {"\xF0\x9F\x98\x80", "<U+01F600>"},
      {"M\xC3\xBCsli", "M<U+00FC>sli"},
      {"\x1A\t\r\x7F", "<0x1A><0x09><0x0D><0x7F>"},
      {std::string_view("a\0b", 3), "a<0x00>b"},
      {"\x81" "ber", "<0x81>ber"},                        // CP437 u-umlaut
      {"\xC0\x80", "<0xC0><0x80>"},                      // overlong
      {"\xED\xA0\x80", "<0xED><0xA0><0x80>"},            // a surrogate
      {"\xF4\x90\x80\x80", "<0xF4><0x90><0x80><0x80>"},  // past U+10FFFF
      {"\xE2\x80", "<0xE2><0x80>"},                      // cut off
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShownText(c.text), c.shown);
  }
}

}  // namespace
