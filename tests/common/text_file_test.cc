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
    TextReader reader(buffer.data(), buffer.size());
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

TEST_F(TextFileTest, LongLinesAreCutAndTheRestSkipped) {
  std::string long_line(300, 'x');
  auto lines = ReadAll(long_line + "\nnext\n", 128);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], "next");
}

TEST_F(TextFileTest, WriterWritesCrLfAndAppendCutsTheEofMark) {
  TextWriter writer;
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
  TextWriter writer;
  ASSERT_EQ(writer.Append(dir / "out"), platform::kNoError);
  writer.Write("z");
  writer.Close();
  EXPECT_EQ(ReadBytes(dir / "out"), body + "z");
}

TEST_F(TextFileTest, AppendOrCreateMakesAMissingFileAndAppendsToAnExistingOne) {
  TextWriter writer;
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

TEST_F(TextFileTest, WriteErrorsAreKeptUntilClose) {
  TextWriter writer;
  ASSERT_EQ(writer.Create(dir / "out"), platform::kNoError);
  platform::testing::InjectFault(platform::testing::Operation::kWrite, 1, platform::kWriteFault);
  writer.WriteLine("lost");
  EXPECT_EQ(writer.Close(), platform::kWriteFault);
}

}  // namespace
