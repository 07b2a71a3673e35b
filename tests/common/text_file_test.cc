// DOS text files: line ends, Ctrl-Z, long lines, buffers, appends.
#include "common/text_file.h"

#include <vector>

#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

class TextFileTest : public PlatformTest {
 protected:
  std::vector<std::string> ReadAll(const std::string& bytes, std::size_t buffer_size) {
    WriteBytes(dir / "in", bytes);
    std::vector<char> buffer(buffer_size);
    TextReader reader(host, buffer.data(), buffer.size());
    EXPECT_EQ(reader.Open(dir / "in"), platform::kNoError);
    std::vector<std::string> lines;
    Text line;
    while (!reader.AtEnd() && reader.ReadLine(&line)) lines.push_back(line.str());
    return lines;
  }
};

TEST_F(TextFileTest, LinesEndAtCrLfLfOrCrWhateverTheBuffer) {
  using V = std::vector<std::string>;
  for (std::size_t size : {1u, 2u, 128u, 513u}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(ReadAll("a\r\nb\nc\rd", size), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(ReadAll("a\n\nb\r\n\r\n", size), (V{"a", "", "b", ""}));
    EXPECT_EQ(ReadAll("a\nb\x1A" "c\n", size), (V{"a", "b"}));
    EXPECT_EQ(ReadAll("", size), V{});
  }
}

// A news article in wire format (it ends with CR LF "." CR LF) reads as
// the article it stands for; any other file reads as it stands, dots and
// a "." line included.
TEST_F(TextFileTest, AWireFormatArticleReadsAsTheArticleItStandsFor) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string bytes;
    V lines;
  } cases[] = {
      {"wire", "Subject: x\r\n\r\n..and more\r\n...\r\n.\r\nplain\r\n.\r\n",
       {"Subject: x", "", ".and more", "..", ".", "plain"}},
      {"wire, one dot not doubled", ".x\r\n.\r\n", {".x"}},
      {"wire, nothing but its end", "\r\n.\r\n", {""}},
      {"LF, a spool's own", "..and more\n.\n", {"..and more", "."}},
      {"CR LF without the end", "..and more\r\n.\r\nlast\r\n", {"..and more", ".", "last"}},
      {"too short to end so", ".\r\n", {"."}},
  };
  for (std::size_t size : {1u, 2u, 513u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size));
      WriteBytes(dir / "in", c.bytes);
      std::vector<char> buffer(size);
      TextReader reader(host, buffer.data(), buffer.size());
      ASSERT_EQ(reader.Open(dir / "in"), platform::kNoError);
      reader.ReadWireFormat();
      V lines;
      std::string line;
      while (reader.ReadLine(&line)) lines.push_back(line);
      EXPECT_EQ(lines, c.lines);
      EXPECT_EQ(reader.Error(), platform::kNoError);
    }
  }
}

// A reader rewound after some lines reads the file again as just opened,
// in wire format too: from its buffer when that holds the whole file, by a
// seek when the file is larger (a Ctrl-Z met before the rewind is met
// again).
TEST_F(TextFileTest, ARewoundReaderReadsTheFileAgainAsJustOpened) {
  std::string long_body;
  for (int i = 0; i < 4000; ++i) long_body += "..line " + std::to_string(i) + " of a long body\r\n";
  const std::string cases[] = {
      "Subject: x\r\n\r\n..and more\r\n...\r\n.\r\nplain\r\n.\r\n",
      "Subject: x\r\n\r\n" + long_body + ".\r\n",
      "Subject: x\r\n\r\n" + long_body,
      "a\nb\x1A hidden\r\n.\r\n",
      "\r\n.\r\n",
      "",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.substr(0, 20) + " (" + std::to_string(bytes.size()) + " bytes)");
    WriteBytes(dir / "in", bytes);
    auto read_all = [](TextReader& reader) {
      reader.ReadWireFormat();
      std::vector<std::string> lines;
      std::string line;
      while (reader.ReadLine(&line)) lines.push_back(line);
      return lines;
    };
    TextReader fresh(host);
    ASSERT_EQ(fresh.Open(dir / "in"), platform::kNoError);
    std::vector<std::string> expected = read_all(fresh);
    TextReader rewound(host);
    ASSERT_EQ(rewound.Open(dir / "in"), platform::kNoError);
    std::string line;
    for (int i = 0; i < 3; ++i) rewound.ReadLine(&line);
    ASSERT_EQ(rewound.Rewind(), platform::kNoError);
    EXPECT_EQ(read_all(rewound), expected);
    EXPECT_EQ(rewound.Error(), platform::kNoError);
  }
}

// `length` characters that differ from their neighbours, so that a byte
// lost or doubled at a read's edge shows; it begins with a dot, which wire
// format doubles.
std::string PatternLine(std::size_t length) {
  std::string line(length, '.');
  for (std::size_t i = 1; i < length; ++i) line[i] = static_cast<char>('a' + i % 26);
  return line;
}

// A line of any length is read whole into a string, in a plain LF file
// and in wire format (CR LF, its dot doubled, the final "." line), also
// where it begins just before a read's end and where it ends just after.
TEST_F(TextFileTest, ALineOfAnyLengthIsReadWholeAcrossTheReads) {
  const std::size_t read = kHostTextBuffer;
  const std::size_t lengths[] = {255, 256, 4096, read - 1, read, read + 1, 100000, 2 * read + 3};
  const std::size_t shifts[] = {0, 1, read - 2, read - 1};
  for (bool wire : {false, true}) {
    for (std::size_t length : lengths) {
      for (std::size_t shift : shifts) {
        SCOPED_TRACE(std::to_string(wire) + " " + std::to_string(length) + " " +
                     std::to_string(shift));
        std::vector<std::string> lines = {std::string(shift, 'h'), PatternLine(length), "end"};
        std::string bytes;
        for (const std::string& line : lines) {
          bytes += (wire && line.starts_with('.') ? "." : "") + line + (wire ? "\r\n" : "\n");
        }
        if (wire) bytes += ".\r\n";
        WriteBytes(dir / "in", bytes);
        // The reader's own buffer (BUFFERIO off), a caller's of the host's
        // size (the shared one under BUFFERIO), and one whose reads end
        // elsewhere.
        for (std::size_t size : {std::size_t{128}, kHostTextBuffer, kHostTextBuffer + 513}) {
          std::vector<char> buffer(size);
          TextReader reader(host, buffer.data(), buffer.size());
          ASSERT_EQ(reader.Open(dir / "in"), platform::kNoError);
          reader.ReadWireFormat();
          std::vector<std::string> read_lines;
          std::string line;
          while (reader.ReadLine(&line)) read_lines.push_back(line);
          EXPECT_TRUE(read_lines == lines) << read_lines.size() << " lines";
        }
      }
    }
  }
}

// The text overload, for a list whose format keeps its lines short, keeps
// a line's first 255 characters and skips the rest.
TEST_F(TextFileTest, AShortTextKeepsTheFirst255CharactersOfALine) {
  std::string long_line(300, 'x');
  auto lines = ReadAll(long_line + "\nnext\n", 128);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], "next");
}

TEST_F(TextFileTest, WriterWritesCrLfAndAppendCutsTheEofMark) {
  TextWriter writer(host);
  ASSERT_EQ(writer.Create(dir / "out"), platform::kNoError);
  writer.WriteLine("one");
  EXPECT_EQ(writer.Close(), platform::kNoError);
  WriteBytes(dir / "out", ReadBytes(dir / "out") + "\x1A\x1A");
  ASSERT_EQ(writer.Append(dir / "out"), platform::kNoError);
  writer.WriteLine("two");
  writer.Close();
  EXPECT_EQ(ReadBytes(dir / "out"), "one\r\ntwo\r\n");
  EXPECT_EQ(writer.Append(dir / "missing"), platform::kFileNotFound);
}

TEST_F(TextFileTest, EofMarkBeforeTheLast128BytesStays) {
  std::string body = std::string("x\x1A") + std::string(200, 'y');
  WriteBytes(dir / "out", body);
  TextWriter writer(host);
  ASSERT_EQ(writer.Append(dir / "out"), platform::kNoError);
  writer.Write("z");
  writer.Close();
  EXPECT_EQ(ReadBytes(dir / "out"), body + "z");
}

TEST_F(TextFileTest, AppendOrCreateMakesAMissingFileAndAppendsToAnExistingOne) {
  TextWriter writer(host);
  bool created = false;
  ASSERT_EQ(writer.AppendOrCreate(dir / "out", &created), platform::kNoError);
  EXPECT_TRUE(created);
  writer.WriteLine("one");
  writer.Close();
  WriteBytes(dir / "out", ReadBytes(dir / "out") + "\x1A");
  ASSERT_EQ(writer.AppendOrCreate(dir / "OUT", &created), platform::kNoError);
  EXPECT_FALSE(created);
  writer.WriteLine("two");
  writer.Close();
  EXPECT_EQ(ReadBytes(dir / "out"), "one\r\ntwo\r\n");
}

// The lines of `bytes` as the rules give them, for files too large to spell
// out: ends at CR LF, LF or CR, at most 255 characters kept, a Ctrl-Z ends.
std::vector<std::string> ReferenceLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    std::size_t end = bytes.find_first_of("\r\n");
    std::string_view line = bytes.substr(0, end);
    lines.emplace_back(line.substr(0, 255));
    if (end == std::string_view::npos) break;
    std::size_t skip = bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    bytes.remove_prefix(end + skip);
  }
  return lines;
}

// Where the host's reads end: a CR LF split over two reads, a line longer
// than 255 characters running over, and a Ctrl-Z just past the first read.
TEST_F(TextFileTest, LinesAcrossTheHostReads) {
  const std::string line(70, 'x');
  for (std::size_t shift : {0u, 1u, 2u, 100u, 300u}) {
    SCOPED_TRACE(shift);
    std::string bytes(kHostTextBuffer - shift - 1, 'a');
    bytes += "\r\nb";
    for (int i = 0; i < 1000; ++i) bytes += line + (i % 3 == 0 ? "\r" : "\n");
    bytes += std::string(kHostTextBuffer, 'c') + "\n";
    std::string ended = bytes.substr(0, kHostTextBuffer + shift) + "\x1A" + "after";
    EXPECT_EQ(ReadAll(bytes, 128), ReferenceLines(bytes));
    EXPECT_EQ(ReadAll(ended, 513), ReferenceLines(ended));
    EXPECT_EQ(ReadAll(ended, 2 * kHostTextBuffer + 7), ReferenceLines(ended));
  }
}

// Writes after the first block gather up to 64 KiB; a failed one is still
// reported and what went out before it stays.
TEST_F(TextFileTest, AFailedLaterWriteIsReported) {
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += "line " + std::to_string(i) + "\r\n";
  for (int nth = 1; nth <= 4; ++nth) {
    SCOPED_TRACE(nth);
    char buffer[513];
    TextWriter writer(host, buffer, sizeof buffer);
    ASSERT_EQ(writer.Create(dir / "out"), platform::kNoError);
    platform::testing::InjectFault(host, platform::testing::Operation::kWrite, nth,
                                   platform::kWriteFault);
    for (int i = 0; i < 20000; ++i) writer.WriteLine("line " + std::to_string(i));
    EXPECT_EQ(writer.Close(), platform::kWriteFault);
    platform::testing::ResetAll(host);
    std::string written = ReadBytes(dir / "out");
    EXPECT_LT(written.size(), expected.size());
    EXPECT_EQ(written, expected.substr(0, written.size()));
    if (nth > 1) {
      EXPECT_GE(written.size(), 513u) << "the first block went out";
    }
  }
  TextWriter writer(host);
  ASSERT_EQ(writer.Create(dir / "out"), platform::kNoError);
  for (int i = 0; i < 20000; ++i) writer.WriteLine("line " + std::to_string(i));
  EXPECT_EQ(writer.Close(), platform::kNoError);
  EXPECT_EQ(ReadBytes(dir / "out"), expected);
}

TEST_F(TextFileTest, WriteErrorsAreKeptUntilClose) {
  TextWriter writer(host);
  ASSERT_EQ(writer.Create(dir / "out"), platform::kNoError);
  platform::testing::InjectFault(host, platform::testing::Operation::kWrite, 1,
                                 platform::kWriteFault);
  writer.WriteLine("lost");
  EXPECT_EQ(writer.Close(), platform::kWriteFault);
}

}  // namespace
