// CHARSET: the texts for people in the DOS code page, byte for byte, from
// articles as they arrive (a UTF-8 FAQ, an ISO-8859-1 one in
// quoted-printable, a base64 one, one that names no charset, and
// encoded-word subjects); with CHARSET empty the bytes as they came, the
// subjects decoded all the same.
#include <string>

#include "intake/faq_filing.h"
#include "intake/message_headers.h"
#include "intake/mime_text.h"
#include "intake/people_text.h"
#include "intake_fixture.h"

namespace {

class CharsetTest : public IntakeTest {
 protected:
  void SetUp() override {
    IntakeTest::SetUp();
    context.settings.Make4Dos = true;
    context.settings.MakeDiz = true;
    context.settings.Charset = "CP437";
    WriteExtractList("EURO euro/ Caf\xC3\xA9 FAQs \xE2\x80\x93 prices in \xE2\x82\xAC\r\n");
    MakeDir(dir / "spool");
  }
  void File(int number, const std::string& name, const std::string& headers,
            const std::string& body) {
    std::string path = dir / ("spool/" + std::to_string(number));
    WriteBytes(path, "Archive-name: euro/" + name + "\n" + headers + "\n" + body);
    ASSERT_TRUE(ReadMessageHeaders(host, context.settings, read_buffer, path, &context.message));
    context.message.Path = path;
    ASSERT_EQ(FileFaq(context, filing, read_buffer, path).Result, FileFaqResult::Filed);
  }
  std::string Work(const std::string& name) { return ReadBytes(dir / ("tmp/EURO/" + name)); }
};

TEST_F(CharsetTest, AUtf8FaqWithAccentsADashAndAEuroSign) {
  File(1, "prices",
       "Subject: Caf\xC3\xA9 prices\nMIME-Version: 1.0\n"
       "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n",
       "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x80\x93 5 \xE2\x82\xAC\nplain line\n");
  EXPECT_EQ(Work("PRICES.FAQ"), "Caf\x82 cr\x8Ame - 5 EUR\r\nplain line\r\n");
  EXPECT_EQ(Work("FILE_ID.DIZ"), "Caf\x82 FAQs - prices in EUR\r\n");
  EXPECT_EQ(Work("CONTENTS.$$$"), "PRICES.FAQ   Caf\x82 prices\r\n");
  EXPECT_TRUE(Work("DESCRIPT.ION").ends_with("\r\nPRICES.FAQ Caf\x82 prices\r\n"))
      << Work("DESCRIPT.ION");
}

TEST_F(CharsetTest, AnIso88591FaqInQuotedPrintable) {
  File(1, "koeln",
       "Subject: Koeln\nContent-Type: text/plain;\n\tcharset=\"iso-8859-1\"\n"
       "Content-Transfer-Encoding: Quoted-Printable\n",
       "Gr=FC=DFe aus K=F6ln, a line that is soft=\n broken here.  \nA =3D sign.\n");
  EXPECT_EQ(Work("KOELN.FAQ"),
            "Gr\x81\xE1" "e aus K\x94ln, a line that is soft broken here.\r\nA = sign.\r\n");
}

TEST_F(CharsetTest, ABase64FaqAndOneThatNamesNoCharset) {
  File(1, "base", "Subject: B\nContent-Type: text/plain; charset=utf-8\n"
                  "Content-Transfer-Encoding: base64\n",
       "w4dhIGNvw7t0ZSA1IOKCrC4KTGln\nbmUgZGV1eAo=\n");
  EXPECT_EQ(Work("BASE.FAQ"), "\x80" "a co\x96te 5 EUR.\r\nLigne deux\r\n");
  // US-ASCII by default: an 8-bit byte goes through as it is.
  File(2, "none", "Subject: N\n", "already CP437: \x82\n");
  EXPECT_EQ(Work("NONE.FAQ"), "already CP437: \x82\r\n");
}

TEST_F(CharsetTest, AnEncodedWordSubjectInBothModes) {
  const std::string subject = "Subject: =?UTF-8?Q?Caf=C3=A9_FAQ_?= =?utf-8?B?4oCTIHBhcnQgMQ==?=\n";
  File(1, "part1", subject, "one\n");
  EXPECT_EQ(Work("CONTENTS.$$$"), "PART1.FAQ    Caf\x82 FAQ - part 1\r\n");

  context.settings.Charset = "";
  File(2, "part2", subject, "two\n");
  EXPECT_EQ(Work("CONTENTS.$$$"),
            "PART1.FAQ    Caf\x82 FAQ - part 1\r\n"
            "PART2.FAQ    Caf\xC3\xA9 FAQ \xE2\x80\x93 part 1\r\n");
  // The body and the list's description as they came.
  File(3, "part3", "Subject: x\nContent-Transfer-Encoding: quoted-printable\n", "a=3Db \xE2\x82\xAC\n");
  EXPECT_EQ(Work("PART3.FAQ"), "a=3Db \xE2\x82\xAC\r\n");
}

TEST(EncodedWordsTest, WellFormedWordsAreDecodedAndOthersStay) {
  platform::Host host;
  struct Case {
    const char* header;
    const char* decoded;
  } cases[] = {
      {"plain  text\t", "plain  text\t"},
      {"=?ISO-8859-1?Q?K=F6ln?= FAQ", "K\xC3\xB6ln FAQ"},
      {"a =?UTF-8?B?w6k=?= =?UTF-8?B?w6k=?= b", "a \xC3\xA9\xC3\xA9 b"},
      {"=?UTF-8*en?Q?x?=", "x"},
      {"=?UTF-8?Q?not closed", "=?UTF-8?Q?not closed"},
      {"=?UTF-8?X?unknown?=", "=?UTF-8?X?unknown?="},
      {"=?UTF-8?Q?has blank?=", "=?UTF-8?Q?has blank?="},
      {"=?NO-SUCH-SET?Q?raw=E9?=", "raw\xE9"},
      // A decoded line end would begin a line of its own in CONTENTS.$$$.
      {"=?UTF-8?Q?a=0D=0AEVIL.FAQ_x=1A?=", "a  EVIL.FAQ x "},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeEncodedWords(host, c.header), c.decoded) << c.header;
}

// Encoded line ends end lines as real ones do; a Ctrl-Z would end the file
// for a DOS reader and is dropped.
TEST(BodyDecoderTest, DecodedLineEndsAndCtrlZ) {
  platform::Host host;
  BodyEncoding encoding;
  encoding.ReadHeaderLine("Content-Transfer-Encoding: quoted-printable");
  BodyDecoder decoder(host, encoding, "CP437");
  std::vector<std::string> lines;
  decoder.Line("one=0D=0Atwo=1A=", &lines);
  decoder.Line("three", &lines);
  decoder.Line("four=", &lines);
  decoder.Finish(&lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "twothree", "four"}));
}

TEST(PeopleTextTest, OnlyCp437Converts) {
  platform::Host host;
  RunSettings settings;
  const std::string text = "\xE2\x80\x9Cq\xE2\x80\x9D \xC3\xA9 \xFF";
  EXPECT_EQ(ForPeople(host, settings, text), text);
  settings.Charset = "CP437";
  EXPECT_EQ(ForPeople(host, settings, text), "\"q\" \x82 \xFF");  // a byte that is no UTF-8 passes
}

}  // namespace
