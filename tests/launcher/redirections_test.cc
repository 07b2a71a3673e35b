// Redirection items taken off an argument text: operators, names, what a
// failing parse leaves, and the heap texts the targets are.
#include "launcher/redirections.h"

#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

// Argument texts are parsed for redirection items, and the tests check the verdict, the text left
// over and the three targets. Parse finds the first operator and hands the parser the position
// after it; the targets it fills are heap texts that the fixture owns until ReleaseRedirections.
// Heap use is counted as well, so a text that is not given back fails the test.
// DescribeRedirections is tested as a separate entry that turns the same items into words and
// keeps no heap of its own.
class RedirectionsTest : public PlatformTest {
 protected:
  // The release comes before the count, so that only texts the targets no longer reach are
  // reported, and the base class comes last because both steps need the host.
  void TearDown() override {
    ReleaseRedirections(host, &targets);
    EXPECT_EQ(platform::HeapInUse(host), 0u);
    PlatformTest::TearDown();
  }

  // The text must contain "<" or ">": without one, npos + 1 wraps to 0 and the parser would start
  // at the first character. For "a b <in.txt" the operator is at 4 and the parser gets 5.
  bool Parse(std::string* arguments) {
    std::size_t first = arguments->find_first_of("<>");
    return ParseRedirections(host, arguments, first + 1, &targets);
  }

  RedirectionTargets targets;
};

TEST_F(RedirectionsTest, ItemsAndWhatTheyLeave) {
  // A ">" at the front of an expected output or error target marks appending. Names end at a
  // blank, another operator, ";" or "=", which is why "a >x;y" leaves "a ;y".
  struct Case {
    const char* text;
    bool valid;
    const char* left;  // the argument text afterwards
    const char* in;
    const char* out;
    const char* err;
  } const cases[] = {
      {"a b <in.txt >out.txt", true, "a b ", "in.txt", "out.txt", ""},
      {"a b >out.txt <in.txt", true, "a b ", "in.txt", "out.txt", ""},
      {">>log.txt", true, "", "", ">log.txt", ""},
      {">&err.txt", true, "", "", "", "err.txt"},
      {">&>err.txt", true, "", "", "", ">err.txt"},
      {"x < in\t>>  out >& err", true, "x ", "in", ">out", "err"},
      // Words after an item stay arguments; the item's own blanks go.
      {"a >out b", true, "a b", "", "out", ""},
      {"-j -q >NUL OUT/NEWS tmp/*.*", true, "-j -q OUT/NEWS tmp/*.*", "", "NUL", ""},
      {">NUL a b", true, "a b", "", "NUL", ""},
      {"a >o b <i c >&e", true, "a b c ", "i", "o", "e"},
      {"a>o b", true, "a b", "", "o", ""},
      {"a>o<i b", true, "a b", "i", "o", ""},
      {"a >x;y", true, "a ;y", "", "x", ""},
      {"a >x=y", true, "a =y", "", "x", ""},
      {"a <&in", true, "a ", "&in", "", ""},  // no operator after "<"
      {"a >/var/log/x", true, "a ", "", "/var/log/x", ""},
      {"a > /var/log/x", true, "a ", "", "/var/log/x", ""},
      // Failures leave the text; earlier items stay set.
      {"a >", false, "a >", "", "", ""},
      {"a > ;x", false, "a > ;x", "", "", ""},
      {"a <>x", false, "a <>x", "", "", ""},
      {">& >err.txt", false, ">& >err.txt", "", "", ""},
      {"a <in <in2", false, "a <in <in2", "in", "", ""},
      {"a <in b <in2 c", false, "a <in b <in2 c", "in", "", ""},
      {"a >o b >", false, "a >o b >", "", "o", ""},
      {"a >out >>again", false, "a >out >>again", "", "out", ""},
      {"a >&e >o >&>e2", false, "a >&e >o >&>e2", "", "o", "e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string arguments = c.text;
    EXPECT_EQ(Parse(&arguments), c.valid);
    EXPECT_EQ(arguments, c.left);
    EXPECT_EQ(TargetText(targets.In), c.in);
    EXPECT_EQ(TargetText(targets.Out), c.out);
    EXPECT_EQ(TargetText(targets.Err), c.err);
    // A failed row such as "a <in <in2" still holds "in", which has to go before the same targets
    // serve the next row.
    ReleaseRedirections(host, &targets);
  }
}

TEST_F(RedirectionsTest, TargetsAreCountedZeroEndedHeapTexts) {
  std::string arguments = "a >>log.txt <in";
  ASSERT_TRUE(Parse(&arguments));
  // Length byte, characters, zero byte: ">log.txt" and "in".
  EXPECT_EQ(platform::HeapInUse(host), (8u + 2u) + (2u + 2u));
  ASSERT_NE(targets.Out, nullptr);
  // The count takes in the append mark: ">" and "log.txt" make 8, at indexes 1 to 8, so the zero
  // byte is at 9.
  EXPECT_EQ(targets.Out[0], 8);
  EXPECT_EQ(targets.Out[9], 0);
  ReleaseRedirections(host, &targets);
  // Cleared pointers matter because TearDown releases the same targets a second time.
  EXPECT_EQ(targets.In, nullptr);
  EXPECT_EQ(targets.Out, nullptr);
  EXPECT_EQ(platform::HeapInUse(host), 0u);
}

TEST_F(RedirectionsTest, DescribedInWordsForANote) {
  struct Case {
    const char* text;
    bool valid;
    const char* words;
  } const cases[] = {
      {"-j -q", true, ""},
      {"-j -q >NUL", true, "standard output to NUL"},
      {"<in >>log >&>err x", true,
       "standard input from in, standard output appended to log, standard error appended to err"},
      {"-q >", false, ""},
      {"-q >o >o2", false, "standard output to o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The old text shows that the words are replaced even when there is nothing to describe.
    std::string words = "left over";
    EXPECT_EQ(DescribeRedirections(host, c.text, &words), c.valid);
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(platform::HeapInUse(host), 0u);
  }
}

TEST_F(RedirectionsTest, NoMemoryFailsTheParse) {
  // "in" takes 2 + 2 bytes and "out" would take 3 + 2, so 9 bytes are wanted where 6 are allowed.
  platform::testing::SetHeapLimit(host, 6);  // room for "<in", not for ">out"
  std::string arguments = "a <in >out";
  EXPECT_FALSE(Parse(&arguments));
  EXPECT_EQ(arguments, "a <in >out");
  EXPECT_EQ(TargetText(targets.In), "in");
  EXPECT_EQ(targets.Out, nullptr);
}

TEST_F(RedirectionsTest, LongestNameFitsItsLengthByte) {
  // The first ">" is the operator and the second stays as the append mark, so the count byte holds
  // 254.
  std::string arguments = ">>" + std::string(253, 'n');
  ASSERT_TRUE(Parse(&arguments));
  EXPECT_EQ(TargetText(targets.Out), ">" + std::string(253, 'n'));
}

// The argument text is whole now; a name its count byte cannot hold is
// refused, never cut into the name of another file.
TEST_F(RedirectionsTest, NameTooLongForItsLengthByteIsRefused) {
  // With the append mark this makes 256 characters, one more than a byte can count.
  std::string arguments = "a >>" + std::string(255, 'n');
  EXPECT_FALSE(Parse(&arguments));
  EXPECT_EQ(targets.Out, nullptr);
}

}  // namespace
