// Description lines, the FILE_ID.DIZ wrapping and the text-file append
// with and without the header block.
#include "intake/text_appends.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "intake_fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::InjectFault;
using platform::testing::Operation;

class TextAppendsTest : public IntakeTest {
 protected:
  // Gives `path` a time stamp `seconds` after a fixed point in 1994.
  void Stamp(const std::string& path, int seconds) {
    fs::last_write_time(path, stamp_base + std::chrono::seconds(seconds));
  }
  fs::file_time_type StampOf(const std::string& path) { return fs::last_write_time(path); }
  fs::file_time_type stamp_base = fs::last_write_time(dir.path()) - std::chrono::hours(24 * 365);
};

TEST_F(TextAppendsTest, DescriptionLineCreatesOrAppends) {
  AppendDescription(host, dir / "DESCRIPT.ION", "CONTENTS.LST", "FAQ file descriptions");
  EXPECT_EQ(ReadBytes(dir / "DESCRIPT.ION"), "CONTENTS.LST FAQ file descriptions\r\n");
  WriteBytes(dir / "DESCRIPT.ION", "A.FAQ one\r\n\x1A");
  AppendDescription(host, dir / "DESCRIPT.ION", "name with blank", "");
  EXPECT_EQ(ReadBytes(dir / "DESCRIPT.ION"), "A.FAQ one\r\nname with blank \r\n");
  AppendDescription(host, dir / "no/such/dir/LIST", "a", "b");  // silent
  EXPECT_FALSE(PathExists(dir / "no"));
}

TEST_F(TextAppendsTest, AnExistingListIsNeverEmptiedWhenItCannotBeOpened) {
  WriteBytes(dir / "LIST", "kept\r\n");
  InjectFault(host, Operation::kOpen, 1, platform::kAccessDenied);
  AppendDescription(host, dir / "LIST", "a", "b");
  EXPECT_EQ(ReadBytes(dir / "LIST"), "kept\r\n");
}

TEST_F(TextAppendsTest, DizWrapsAtFortyFiveColumns) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  std::string w45(45, 'w');
  const Case cases[] = {
      {"sample", "Frequently asked questions about the DOS operating system and its tools",
       {"Frequently asked questions about the DOS", "operating system and its tools"}},
      {"empty", "", {""}},
      {"exactly 45", w45, {w45}},
      {"46th is a blank", "aaaa " + std::string(40, 'b') + " c",
       {"aaaa", std::string(40, 'b') + " c"}},
      {"word longer than 45", std::string(50, 'x') + " y",
       {std::string(45, 'x'), "xxxxx y"}},
      {"blanks and tabs at breaks go", "aaaa \t  " + std::string(40, 'b') + "\t \t c",
       {"aaaa", std::string(40, 'b') + "\t \t c"}},
      {"last line keeps its trailing blanks", std::string(44, 'a') + " tail  ",
       {std::string(44, 'a'), "tail  "}},
      {"tab breaks", std::string(30, 'a') + "\t" + std::string(30, 'b'),
       {std::string(30, 'a'), std::string(30, 'b')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDizText(host, dir / "FILE_ID.DIZ", c.text);
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\r\n";
    EXPECT_EQ(ReadBytes(dir / "FILE_ID.DIZ"), expected);
  }
}

TEST_F(TextAppendsTest, AppendSkipsTheHeaderBlockAndTakesTheTimeStamp) {
  WriteBytes(dir / "1", "Subject: s\nPath: x\n\nbody one\n   \n\nlast");
  Stamp(dir / "1", 100);
  WriteBytes(dir / "T.FAQ", "old\r\n\x1A");
  EXPECT_TRUE(AppendTextFile(context, dir / "1", dir / "T.FAQ", true).Complete);
  EXPECT_EQ(ReadBytes(dir / "T.FAQ"), "old\r\nbody one\r\n   \r\n\r\nlast\r\n");
  EXPECT_EQ(StampOf(dir / "T.FAQ"), StampOf(dir / "1"));

  EXPECT_TRUE(AppendTextFile(context, dir / "1", dir / "ALL", false).Complete);
  EXPECT_EQ(ReadBytes(dir / "ALL"),
            "Subject: s\r\nPath: x\r\n\r\nbody one\r\n   \r\n\r\nlast\r\n");
}

TEST_F(TextAppendsTest, NothingAfterTheHeaderLeavesTheTargetAlone) {
  for (const char* bytes : {"Subject: s\r\nno empty line\r\n", "Subject: s\r\n\r\n", "",
                            "Subject: s\r\n   \r\n"}) {
    SCOPED_TRACE(bytes);
    WriteBytes(dir / "1", bytes);
    EXPECT_TRUE(AppendTextFile(context, dir / "1", dir / "T.FAQ", true).Complete);
    EXPECT_FALSE(PathExists(dir / "T.FAQ"));
  }
}

TEST_F(TextAppendsTest, SeveralSourcesLeaveTheLastStamp) {
  WriteBytes(dir / "HEAD", "head\n");
  WriteBytes(dir / "TAIL", "tail\n");
  Stamp(dir / "HEAD", 500);
  Stamp(dir / "TAIL", 100);
  EXPECT_TRUE(
      AppendTextFile(context, dir / "HEAD", dir / "CONTENTS.LST", false).Complete);
  EXPECT_TRUE(
      AppendTextFile(context, dir / "TAIL", dir / "CONTENTS.LST", false).Complete);
  EXPECT_EQ(ReadBytes(dir / "CONTENTS.LST"), "head\r\ntail\r\n");
  EXPECT_EQ(StampOf(dir / "CONTENTS.LST"), StampOf(dir / "TAIL"));
}

TEST_F(TextAppendsTest, ACopyThatFailsIsReported) {
  std::string body;
  for (int i = 0; i < 20; ++i) body += std::string(100, 'x') + "\n";
  WriteBytes(dir / "1", "h\n\n" + body);
  WriteBytes(dir / "file", "");
  // cannot create
  EXPECT_FALSE(AppendTextFile(context, dir / "1", dir / "file/T.FAQ", true).Complete);
  InjectFault(host, Operation::kWrite, 2, platform::kWriteFault);
  EXPECT_FALSE(AppendTextFile(context, dir / "1", dir / "T.FAQ", true).Complete);
  InjectFault(host, Operation::kRead, 2, platform::kReadFault);
  EXPECT_FALSE(AppendTextFile(context, dir / "1", dir / "U.FAQ", true).Complete);
}

// A body far larger than one host write: a fault at any of its writes
// fails the copy, and the target holds a beginning of the copy, not a
// mangled one.
TEST_F(TextAppendsTest, AFailedWriteOfALargeBodyIsReported) {
  std::string body;
  std::string copied;
  for (int i = 0; i < 3000; ++i) {
    std::string line = "body line " + std::to_string(i) + std::string(50, '.');
    body += line + "\n";
    copied += line + "\r\n";
  }
  WriteBytes(dir / "1", "Subject: x\n\n" + body);
  Stamp(dir / "1", 77);
  for (int nth = 1; nth <= 4; ++nth) {
    SCOPED_TRACE(nth);
    platform::DeleteFile(host, dir / "T.FAQ");
    InjectFault(host, Operation::kWrite, nth, platform::kWriteFault);
    EXPECT_FALSE(AppendTextFile(context, dir / "1", dir / "T.FAQ", true).Complete);
    platform::testing::ResetAll(host);
    std::string written = ReadBytes(dir / "T.FAQ");
    EXPECT_LT(written.size(), copied.size());
    EXPECT_EQ(written, copied.substr(0, written.size()));
  }
  platform::DeleteFile(host, dir / "T.FAQ");
  EXPECT_TRUE(AppendTextFile(context, dir / "1", dir / "T.FAQ", true).Complete);
  EXPECT_EQ(ReadBytes(dir / "T.FAQ"), copied);
  EXPECT_EQ(StampOf(dir / "T.FAQ"), StampOf(dir / "1"));
}

// `length` characters unlike their neighbours, an "x" first.
std::string VaryingLine(std::size_t length) {
  std::string line(length, 'x');
  for (std::size_t i = 1; i < length; ++i) line[i] = static_cast<char>('a' + i % 26);
  return line;
}

// Every line of a FAQ body, of a head or tail text and of a body decoded
// into CP437 reaches the target whole: 256, 4,096 and 100,000 characters,
// in an LF spool file and in wire format.
TEST_F(TextAppendsTest, LongLinesAreCopiedWhole) {
  for (std::size_t length : {std::size_t{256}, std::size_t{4096}, std::size_t{100000}}) {
    SCOPED_TRACE(length);
    std::string line = VaryingLine(length);
    std::string copied = "first\r\n" + line + "\r\n." + line + "\r\nlast\r\n";
    struct Case {
      const char* name;
      std::string source;
      bool skip_header;
    } cases[] = {
        {"head text", "first\n" + line + "\n." + line + "\nlast\n", false},
        {"LF article", "Subject: s\n\nfirst\n" + line + "\n." + line + "\nlast\n", true},
        {"wire-format article",
         "Subject: s\r\n\r\nfirst\r\n" + line + "\r\n.." + line + "\r\nlast\r\n.\r\n",
         true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      WriteBytes(dir / "SOURCE", c.source);
      fs::remove(dir / "T.FAQ");
      EXPECT_TRUE(
          AppendTextFile(context, dir / "SOURCE", dir / "T.FAQ", c.skip_header).Complete);
      EXPECT_TRUE(ReadBytes(dir / "T.FAQ") == copied) << ReadBytes(dir / "T.FAQ").size();
    }

    // Decoded into CP437: as it stands in UTF-8, in quoted-printable soft
    // broken every 76 characters, and in base64.
    std::string utf8 = "Caf\xC3\xA9 " + line;
    std::string cp437 = "Caf\x82 " + line + "\r\nlast\r\n";
    std::string quoted;
    for (std::size_t at = 0; at < utf8.size(); at += 70) {
      std::string piece = utf8.substr(at, 70);
      std::string encoded;
      for (char ch : piece) {
        unsigned char u = static_cast<unsigned char>(ch);
        if (u >= 0x80) {
          const char* hex = "0123456789ABCDEF";
          encoded += std::string("=") + hex[u >> 4] + hex[u & 15];
        } else {
          encoded += ch;
        }
      }
      quoted += encoded + (at + 70 < utf8.size() ? "=\n" : "\n");
    }
    std::string base64;
    {
      const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      std::string bytes = utf8 + "\nlast\n";
      std::string line_out;
      for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        line_out += alphabet[(v >> 18) & 63];
        line_out += alphabet[(v >> 12) & 63];
        line_out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        line_out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
        if (line_out.size() == 76) {
          base64 += line_out + "\n";
          line_out.clear();
        }
      }
      base64 += line_out + "\n";
    }
    struct Decoded {
      const char* name;
      std::string encoding, body;
    } decoded[] = {
        {"8bit", "8bit", utf8 + "\nlast\n"},
        {"quoted-printable", "quoted-printable", quoted + "last\n"},
        {"base64", "base64", base64},
    };
    for (const Decoded& d : decoded) {
      SCOPED_TRACE(d.name);
      WriteBytes(dir / "SOURCE", "Content-Type: text/plain; charset=UTF-8\n"
                                 "Content-Transfer-Encoding: " + d.encoding + "\n\n" + d.body);
      fs::remove(dir / "T.FAQ");
      TextCopy copy(host);
      ASSERT_FALSE(copy.Open(dir / "SOURCE", true).failed());
      copy.DecodeInto("CP437");
      TextWriter out(host);
      ASSERT_EQ(out.Create(dir / "T.FAQ"), platform::kNoError);
      EXPECT_FALSE(copy.CopyTo(&out).failed());
      EXPECT_TRUE(ReadBytes(dir / "T.FAQ") == cp437) << ReadBytes(dir / "T.FAQ").size();
    }
  }
}

TEST_F(TextAppendsTest, AMissingSourceEndsTheRun) {
  TextAppend appended = AppendTextFile(context, dir / "404", dir / "T", true);
  EXPECT_FALSE(appended.Complete);
  EXPECT_EQ(appended.End, RunEnd{4});
  EXPECT_EQ(LogMessages(), "@ Cannot open " + dir / "404: No such file or directory\n");
  EXPECT_FALSE(PathExists(dir / "T"));
}

}  // namespace
