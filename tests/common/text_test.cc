// Number and text conversions and word splitting.
#include "common/text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextToIntTest, ReadsDecimalAndHexadecimal) {
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"  12", 12},        {"12 ", 0},         {"+7", 7},
      {"-5", -5},          {"$1F", 31},        {"$ff", 255},
      {"2147483647", 2147483647},              {"2147483648", 0},
      {"-2147483647", -2147483647},            {"", 0},
      {"0012", 12},        {"-", 0},           {"$", 0},
      {"+$10", 16},        {"-$10", -16},      {"$FFFFFFFF", -1},
      {"$100000000", 0},   {"12a", 0},         {"\t12", 0},
      {"\"5\"", 0},        {"99999999999999999999", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToInt(c.text), c.value);
  }
}

TEST(IntToTextTest, PlainDecimal) {
  EXPECT_EQ(IntToText(-5), "-5");
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-2147483647 - 1), "-2147483648");
}

TEST(RepeatTextTest, CutsToTheCount) {
  EXPECT_EQ(RepeatText(".", 5), ".....");
  EXPECT_EQ(RepeatText("-=", 5), "-=-=-");
  EXPECT_EQ(RepeatText(".", 0), "");
  EXPECT_EQ(RepeatText("", 5), "");
  EXPECT_EQ(RepeatText("=", 79), std::string(79, '='));
  EXPECT_EQ(RepeatText("ab", 255).size(), 255u);
}

TEST(UpperTextTest, OnlyAsciiLetters) {
  EXPECT_EQ(UpperText("comp.os-2 \x84x"), "COMP.OS-2 \x84X");
}

TEST(NextWordTest, TakesTheFirstBlankSeparatedWord) {
  struct Case {
    const char* text;
    bool upper;
    const char* word;
    const char* rest;
  } cases[] = {
      {"  ARC.EXE  -a -x", false, "ARC.EXE", "-a -x"},
      {"   ", false, "", ""},
      {"single", true, "SINGLE", ""},
      {"\t news\tanswers/ rest", false, "news\tanswers/", "rest"},
      {"pkzip.exe -ex", true, "PKZIP.EXE", "-ex"},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ShortString<127> text = c.text;
    EXPECT_EQ(NextWord(text, c.upper), c.word);
    EXPECT_EQ(text, c.rest);
  }
}

TEST(ShortStringTest, CutsOnAssignmentAndAppend) {
  ShortString<12> name = "ABCDEFGHIJKLM";
  EXPECT_EQ(name, "ABCDEFGHIJKL");
  name = "AB";
  name += "CDEFGHIJKLMNOP";
  EXPECT_EQ(name.size(), 12u);
  Text long_text = std::string(300, 'x');
  EXPECT_EQ(long_text.size(), 255u);
  EXPECT_EQ(ShortString<8>("x") + ShortString<8>("y") + "z", "xyz");
}

}  // namespace
