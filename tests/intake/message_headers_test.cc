// The header window: the first 30 lines, first occurrence wins, empty
// values counted, keys only at the start of a line, and every line end.
#include "intake/message_headers.h"

#include <string>

#include "intake_fixture.h"

namespace {

struct HeaderCase {
  const char* name;
  std::string bytes;
  bool is_faq;
  const char* subject;
  const char* archive_name;
};

std::string Lines(int count, const std::string& line) {
  std::string out;
  for (int i = 0; i < count; ++i) out += line + "\r\n";
  return out;
}

const HeaderCase kCases[] = {
    {"plain", "Subject: hello\r\nArchive-name: a/b\r\n", true, "hello", "a/b"},
    {"case and blanks", "subject:   Hello World  \r\nARCHIVE-NAME:  x/Y \r\n", true,
     "Hello World", "x/Y"},
    {"no blank after colon", "Subject:hello\r\nArchive-name: a\r\n", false, "", "a"},
    {"leading blank", " Subject: hello\r\nArchive-name: a\r\n", false, "", "a"},
    {"tabs stay", "Subject: \thello\t\r\nArchive-name: a\r\n", true, "\thello\t", "a"},
    {"body keys count", "From: x\r\n\r\nSubject: s\r\nArchive-name: a\r\n", true, "s", "a"},
    {"key on line 30", Lines(28, "x") + "Subject: s\r\nArchive-name: a\r\n", true, "s", "a"},
    {"key on line 31", Lines(29, "x") + "Subject: s\r\nArchive-name: a\r\n", false, "s", ""},
    {"empty lines count", Lines(29, "") + "Subject: s\r\nArchive-name: a\r\n", false, "s", ""},
    {"first wins", "Subject: one\r\nSubject: two\r\nArchive-name: a\r\nArchive-name: b\r\n",
     true, "one", "a"},
    // An empty value is a match that a later line of the same key fills.
    {"empty subject then another", "Subject: \r\nSubject: real\r\nArchive-name: a\r\n", true,
     "real", ""},
    {"blank value counted", "Subject:    \r\nArchive-name: a\r\n", true, "", "a"},
    // Two matches end the reading: the later archive name is not seen.
    {"reading ends at two", "Subject: s\r\nArchive-name: \r\nArchive-name: late\r\n", true,
     "s", ""},
    {"empty file", "", false, "", ""},
    {"only one key", "Archive-name: a/b\r\n", false, "", "a/b"},
    {"LF line ends", "Subject: s\nArchive-name: a\n\nbody\n", true, "s", "a"},
    {"CR line ends", "Subject: s\rArchive-name: a\r", true, "s", "a"},
    {"no final line end", "Subject: s\r\nArchive-name: a", true, "s", "a"},
    {"Ctrl-Z ends the file", "Subject: s\r\n\x1A" "Archive-name: a\r\n", false, "s", ""},
};

class MessageHeadersTest : public IntakeTest {};

TEST_F(MessageHeadersTest, TheWindowTable) {
  for (bool buffered : {false, true}) {
    context.settings.BufferIo = buffered;
    for (const HeaderCase& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (buffered ? " (BUFFERIO)" : ""));
      WriteBytes(dir / "1", c.bytes);
      EXPECT_EQ(
          ReadMessageHeaders(host, context.settings, read_buffer, dir / "1", &context.message),
          c.is_faq);
      EXPECT_EQ(context.message.Subject.str(), c.subject);
      EXPECT_EQ(context.message.ArchiveName.str(), c.archive_name);
    }
  }
}

TEST_F(MessageHeadersTest, MissingFileClearsTheFields) {
  context.message.Subject = "old";
  context.message.ArchiveName = "old";
  context.message.WholeArchiveName = "old";
  EXPECT_FALSE(
      ReadMessageHeaders(host, context.settings, read_buffer, dir / "404", &context.message));
  EXPECT_TRUE(context.message.Subject.empty());
  EXPECT_TRUE(context.message.ArchiveName.empty());
  EXPECT_TRUE(context.message.WholeArchiveName.empty());
}

TEST_F(MessageHeadersTest, LongLinesAreCutAndLfFilesReadLikeDosOnes) {
  std::string subject(300, 's');
  std::string dos = "Path: x\r\nSubject: " + subject + "\r\nArchive-name: a/b\r\n";
  std::string lf = "Path: x\nSubject: " + subject + "\nArchive-name: a/b\n";
  for (const std::string& bytes : {dos, lf}) {
    WriteBytes(dir / "7", bytes);
    ASSERT_TRUE(
        ReadMessageHeaders(host, context.settings, read_buffer, dir / "7", &context.message));
    EXPECT_EQ(context.message.Subject.str(), std::string(255 - 9, 's'));
    EXPECT_EQ(context.message.ArchiveName.str(), "a/b");
    EXPECT_EQ(context.message.WholeArchiveName, "a/b");
  }
}

// The Archive-name is also kept whole, its blanks trimmed; the Text holds
// what the first 255 characters of the line gave, as before.
TEST_F(MessageHeadersTest, TheArchiveNameIsAlsoKeptWhole) {
  std::string name = "a/" + std::string(300, 'n') + "/end";
  WriteBytes(dir / "8", "Subject: s\r\nArchive-name:  " + name + "  \r\n");
  ASSERT_TRUE(ReadMessageHeaders(host, context.settings, read_buffer, dir / "8", &context.message));
  EXPECT_EQ(context.message.ArchiveName.str(), name.substr(0, 255 - 15));
  EXPECT_EQ(context.message.WholeArchiveName, name);
  WriteBytes(dir / "8", "Subject: s\r\nArchive-name: \r\n");
  ASSERT_TRUE(ReadMessageHeaders(host, context.settings, read_buffer, dir / "8", &context.message));
  EXPECT_TRUE(context.message.WholeArchiveName.empty());
}

}  // namespace
