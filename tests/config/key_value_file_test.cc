// The configuration reader: statements read as written, every slip refused
// with its line, and the typed look-ups.
#include "config/key_value_file.h"

#include <string>

#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

class KeyValueFileTest : public PlatformTest {
 protected:
  // Loads `text` as the whole file.
  void Load(const std::string& text) {
    WriteBytes(dir / "TEST.CFG", text);
    reader.Init();
    ASSERT_TRUE(reader.HasBuffer());
    ASSERT_FALSE(reader.LoadFile(dir / "TEST.CFG").failed());
  }

  // The problems as "line: text", one a line.
  std::string Problems() {
    std::string out;
    for (const ConfigProblem& problem : reader.Problems()) {
      out += std::to_string(problem.Line) + ": " + problem.Text + "\n";
    }
    return out;
  }

  KeyValueFile reader{host};
};

TEST_F(KeyValueFileTest, ValuesAreReadAsWritten) {
  struct Case {
    const char* file;
    const char* key;
    const char* value;
  } cases[] = {
      {"FAQPATH     = \"D:\\NEWS\\\";\r\n", "FAQPATH", "D:\\NEWS\\"},
      {"faqpath=\"x\";", "FAQPATH", "x"},
      {"TICKPW=\"  inner  blanks \"  ;", "tickpw", "  inner  blanks "},
      {"TICKPW = \"se;cret\";", "TICKPW", "se;cret"},
      {"OUTPATH = \"a=b;c\"; TICKPW = \"y\";", "TICKPW", "y"},
      {"# FAQPATH = \"no\";\r\nFAQPATH = \"yes\";", "FAQPATH", "yes"},
      {"\t; a comment\nFAQPATH = \"x\"; TICKPW = \"y\";\n", "TICKPW", "y"},
      {"TICKPW = \"\";", "TICKPW", ""},
      {"TICKPW = \"x\";\r\n\x1A \r\n\x1A", "TICKPW", "x"},  // a DOS editor's end
      {"\xEF\xBB\xBFTICKPW = \"x\";", "TICKPW", "x"},        // a Windows editor's start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Load(c.file);
    EXPECT_EQ(Problems(), "");
    EXPECT_EQ(reader.ReadString(c.key), c.value);
  }
}

// A cut would lose a long path's end, and with it the path.
TEST_F(KeyValueFileTest, AValueIsReadWhole) {
  std::string value(1100, 'v');
  Load("A = \"" + value + "\";\r\nB = \"y\";\r\n");
  EXPECT_EQ(reader.ReadString("A"), value);
  EXPECT_EQ(reader.ReadString("B"), "y");
}

TEST_F(KeyValueFileTest, IntegerAndBooleanLookUps) {
  Load("LASTCHECK = 2147483647; OKVALUE = -1;\r\nMAKETICK = true; DOSORT = FALSE;\r\n"
       "TICKNODE = \"2:280/1027\";");
  EXPECT_EQ(Problems(), "");
  EXPECT_EQ(reader.ReadInteger("LASTCHECK"), 2147483647);
  EXPECT_EQ(reader.ReadInteger("OKVALUE"), -1);
  EXPECT_EQ(reader.ReadInteger("LOGLEVEL"), 0);
  EXPECT_TRUE(reader.ReadBoolean("MAKETICK"));
  EXPECT_FALSE(reader.ReadBoolean("DOSORT"));
  EXPECT_FALSE(reader.ReadBoolean("MAKEDIZ"));
}

// Every slip a sysop makes is refused with its line and what was
// expected; the statements around it are still read.
TEST_F(KeyValueFileTest, EverySlipIsAProblemOnItsLine) {
  struct Case {
    const char* file;
    const char* problems;
  } cases[] = {
      {"FAQPAHT = \"x\";", "1: unknown key FAQPAHT; the nearest known key is FAQPATH\n"},
      {"\r\nCOMPRES = \"zip\";", "2: unknown key COMPRES; the nearest known key is COMPRESS\n"},
      {"LOGFIEL = \"x\";", "1: unknown key LOGFIEL; the nearest known key is LOGFILE\n"},
      {"MAKETICK = YES;", "1: MAKETICK must be TRUE or FALSE, not YES\n"},
      {"MAKETICK = \"TRUE\";", "1: MAKETICK must be TRUE or FALSE, not \"TRUE\"\n"},
      {"MAKE4DOS TRUE;\r\nCOMPRESS = \"zip\";",
       "1: expected \"=\" after the key in \"MAKE4DOS TRUE\"\n"},
      {"FAQPATH = \"spool\"\r\nTMPPATH = \"work\";",
       "1: expected \";\" at the end of the statement of FAQPATH\n"},
      {"LOGLEVEL = 3\r\nUNKNOWN = \"UNKNOWN.LST\";",
       "1: expected \";\" at the end of the statement of LOGLEVEL\n"},
      {"TMPPATH = \"work;\r\nOUTPATH = \"out\";",
       "1: the value of TMPPATH has no closing double quote: expected \" before the end of "
       "the line\n"},
      {"OUTPATH = out;", "1: OUTPATH must be a text in double quotes, not out\n"},
      {"OUTPATH = ;", "1: OUTPATH must be a text in double quotes, not nothing\n"},
      {"TICKPW = \"a\" b;", "1: expected \";\" at the end of the statement of TICKPW\n"},
      {"LOGLEVEL = 9;", "1: LOGLEVEL must be a whole number from 0 to 6, not 9\n"},
      {"LASTCHECK = 12x;", "1: LASTCHECK must be a whole number from 0 to 2147483647, not 12x\n"},
      {"OKVALUE = 65536;", "1: OKVALUE must be a whole number from -32768 to 32767, not 65536\n"},
      {"OKVALUE = \"0\";", "1: OKVALUE must be a whole number from -32768 to 32767, not \"0\"\n"},
      {"TICKPW = \"a\";\nTICKPW = \"b\";",
       "2: TICKPW is given a second time; expected it once, as on line 1\n"},
      {"TICKPW = \"a\";;", "1: an empty statement: expected KEY = VALUE; before the \";\"\n"},
      {" = \"z\";", "1: expected a key before the \"=\"\n"},
      {"TICKPW = \"a\"", "1: expected \";\" at the end of the statement of TICKPW\n"},
      {"TICKPW = \"a\"; # a note", "1: expected \"=\" after the key in \"# a note\"\n"},
      // The password is never shown, however it is written wrong.
      {"TICKPW = s3cret;",
       "1: TICKPW must be a text in double quotes, not a value of 6 characters (not shown)\n"},
      {"TICKPW \"s3cret\";",
       "1: expected \"=\" after the key in \"TICKPW ... (9 characters not shown)\"\n"},
      {"tickpw s3cret;", "1: expected \"=\" after the key in \"tickpw ... (7 characters not shown)\"\n"},
      // What an editor does not show is shown in the message.
      {"LOGLEVEL\xC2\xA0= 3;",
       "1: unknown key LOGLEVEL<U+00A0>; the nearest known key is LOGLEVEL\n"},
      {"LOGLEVEL = 3;\r\n\xEF\xBB\xBFLOGFILE = \"x\";",
       "2: unknown key <U+FEFF>LOGFILE; the nearest known key is LOGFILE\n"},
      {"OUTPATH = out\x81;", "1: OUTPATH must be a text in double quotes, not out<0x81>\n"},
      {"LOG\tLEVEL = 3;", "1: unknown key LOG<0x09>LEVEL; the nearest known key is LOGLEVEL\n"},
      // Text after a Ctrl-Z would be dropped unseen.
      {"LOGLEVEL = 3;\r\n\x1A\r\nCOMPRESS = \"zip\";\r\n",
       "2: a Ctrl-Z <0x1A> ends the data here, but text follows it that would not be read; "
       "expected only blanks and line ends after a Ctrl-Z\n"},
      // Every TIC file names its node.
      {"MAKETICK = TRUE;\r\nTICKNODE = \"280/1027\";",
       "2: TICKNODE \"280/1027\" is no node address; expected zone:net/node or "
       "zone:net/node.point\n"},
      {"MAKETICK = TRUE; TICKNODE = \"2:280/1027 \";",
       "1: TICKNODE \"2:280/1027 \" is no node address; expected zone:net/node or "
       "zone:net/node.point\n"},
      {"MAKETICK = true;", "1: TICKNODE \"\" is no node address; expected zone:net/node or "
                           "zone:net/node.point\n"},
      {"MAKETICK = FALSE; TICKNODE = \"280/1027\";", ""},
      {"MAKETICK = TRUE; TICKNODE = \"2:280/1027.5\"; TICKPW = \"\";", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Load(c.file);
    EXPECT_EQ(Problems(), c.problems);
  }
  Load("MAKE4DOS TRUE;\r\nCOMPRESS = \"zip\";");
  EXPECT_EQ(reader.ReadString("COMPRESS"), "zip");
}

TEST_F(KeyValueFileTest, StatementsArePlacedForTheWriteBack) {
  Load("# c\r\n  LASTCHECK   =  42 ;");
  const ConfigStatement* statement = reader.Find("lastcheck");
  ASSERT_NE(statement, nullptr);
  EXPECT_EQ(statement->Line, 2);
  EXPECT_EQ(statement->Value, "42");
  EXPECT_EQ(statement->ValueStart, 22u);
  EXPECT_EQ(statement->ValueEnd, 24u);
}

TEST_F(KeyValueFileTest, AFileLongerThanTheBufferIsRefused) {
  std::string line = "# " + std::string(97, 'p') + "\r\n";
  std::string text;
  while (text.size() < KeyValueFile::kBufferSize) text += line;
  Load(text.substr(0, KeyValueFile::kBufferSize));
  EXPECT_EQ(Problems(), "");
  Load(text.substr(0, KeyValueFile::kBufferSize + 1));
  EXPECT_EQ(Problems(), "203: the file is longer than the 20480 bytes the reader takes\n");
}

TEST_F(KeyValueFileTest, MissingFileAndReadOnlyFile) {
  reader.Init();
  EXPECT_TRUE(reader.LoadFile(dir / "NONE.CFG").failed());
  WriteBytes(dir / "RO.CFG", "TICKPW=\"x\";");
  ASSERT_EQ(platform::SetReadOnly(host, dir / "RO.CFG", true), platform::kNoError);
  EXPECT_FALSE(reader.LoadFile(dir / "ro.cfg").failed());  // read-only, any case
  EXPECT_EQ(reader.ReadString("TICKPW"), "x");
}

TEST_F(KeyValueFileTest, LoadingAgainForgetsTheFormerFile) {
  Load("TICKPW=\"a long first file\";TICKAREA=\"b\";");
  Load("TICKPW=\"x\";");
  EXPECT_EQ(reader.ReadString("TICKAREA"), "");
}

TEST_F(KeyValueFileTest, BufferComesFromTheHeap) {
  std::size_t before = platform::HeapInUse(host);
  reader.Init();
  EXPECT_EQ(platform::HeapInUse(host), before + KeyValueFile::kBufferSize);
  reader.Done();
  EXPECT_FALSE(reader.HasBuffer());
  EXPECT_EQ(platform::HeapInUse(host), before);
}

TEST_F(KeyValueFileTest, NoMemoryWritesTheConsoleLineAndLeavesNoBuffer) {
  std::string console;
  platform::testing::CaptureConsole(host, &console);
  platform::testing::SetHeapLimit(host, KeyValueFile::kBufferSize - 1);
  reader.Init();
  EXPECT_FALSE(reader.HasBuffer());
  EXPECT_EQ(console, "BufSys: Not enough memory. (req:20480)\r\n");
  WriteBytes(dir / "TEST.CFG", "TICKPW=\"x\";");
  EXPECT_TRUE(reader.LoadFile(dir / "TEST.CFG").failed());
  EXPECT_EQ(reader.ReadString("TICKPW"), "");
}

}  // namespace
