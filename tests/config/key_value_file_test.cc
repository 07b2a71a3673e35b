// The configuration reader: statements, keys and the typed look-ups.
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
    ASSERT_TRUE(reader.LoadFile(dir / "TEST.CFG"));
  }
  KeyValueFile reader;
};

TEST_F(KeyValueFileTest, TextLookUps) {
  struct Case {
    const char* file;
    const char* key;
    const char* value;
  } cases[] = {
      {"FAQPATH     = \"D:\\NEWS\\\";\r\n", "FAQPATH", "D:\\NEWS\\"},
      {"faqpath=\"x\";", "FAQPATH", "x"},
      {"FaqPath=\"x\";", "faqpath", "x"},
      {"A=\"  inner  blanks \"  ;", "A", "  inner  blanks "},
      {"A=\"first\";A=\"second\";", "A", "first"},
      {"A=unquoted;", "A", ""},
      {"X=\"A;B\";", "X", ""},                  // ";" ends it inside quotes
      {"X=\"A;B\";Y=\"y\";", "Y", ""},          // and leaves a stray B"
      {"A=\"x\";;B=\"y\";", "B", ""},            // ";;" hides what follows
      {"TRUE;B=\"y\";", "B", ""},                // so does a stray statement
      {"  =\"z\";B=\"y\";", "B", "z"},           // a blank key: its value
      {"A\r\n=\t\"spl\r\nit\";", "A", "split"},  // CR, LF, TAB removed
      {"A=\"1\";B=\"2\";C=\"3\"", "C", "3"},     // last statement without ";"
      {"LONGKEYNAME1=\"x\";", "LONGKEYNAME2", "x"},  // 10 characters compared
      {"A=\"x\";", "", ""},
      {"A=\"\";", "A", ""},
      {"A=\";", "A", ""},
      {"A=b=\"c\";", "A", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + std::string(" / ") + c.key);
    Load(c.file);
    EXPECT_EQ(reader.ReadString(c.key), c.value);
  }
}

TEST_F(KeyValueFileTest, KeyIsCutToTenCharactersBeforeBlanksAreStripped) {
  Load("   LASTCHECK= 7;  OKVALUE = 3;");
  EXPECT_EQ(reader.ReadInteger("LASTCHECK"), 0);
  EXPECT_EQ(reader.ReadInteger("LASTCHE"), 7);
  EXPECT_EQ(reader.ReadInteger("OKVALUE"), 3);
}

TEST_F(KeyValueFileTest, FindValueReturnsWhatIsLeftWhereTheSearchStopped) {
  Load("A = raw value ;TRUE;B=1;");
  EXPECT_EQ(reader.FindValue("A"), " raw value ");
  EXPECT_EQ(reader.FindValue("B"), "TRUE");
  Load("A=1;   = after blank key;B=1;");
  EXPECT_EQ(reader.FindValue("B"), " after blank key");
  Load("A=1;");
  EXPECT_EQ(reader.FindValue("B"), "");
}

TEST_F(KeyValueFileTest, IntegerAndBooleanLookUps) {
  Load("N1 = 42 ;N2=-7;N3=\"5\";N4=12x;N5=$1F;N6=2147483648;"
       "B1=true;B2= True ;B3=TRUE;B4=\"TRUE\";B5=YES;B6=1;B7=;");
  struct {
    const char* key;
    std::int32_t value;
  } integers[] = {{"N1", 42}, {"N2", -7}, {"N3", 0}, {"N4", 0},
                  {"N5", 31}, {"N6", 0},  {"MISSING", 0}};
  for (const auto& c : integers) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(reader.ReadInteger(c.key), c.value);
  }
  struct {
    const char* key;
    bool value;
  } booleans[] = {{"B1", true},  {"B2", true},  {"B3", true}, {"B4", false},
                  {"B5", false}, {"B6", false}, {"B7", false},
                  {"MISSING", false}};
  for (const auto& c : booleans) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(reader.ReadBoolean(c.key), c.value);
  }
}

TEST_F(KeyValueFileTest, StrayStatementMakesLaterBooleansTrue) {
  Load("A=\"x\";\r\nTRUE;\r\nMAKEDIZ = FALSE;\r\nTICKAREA = \"FAQS\";\r\n");
  EXPECT_TRUE(reader.ReadBoolean("MAKEDIZ"));
  EXPECT_TRUE(reader.ReadBoolean("ANYTHING"));
  EXPECT_EQ(reader.ReadString("TICKAREA"), "");
  EXPECT_EQ(reader.ReadString("A"), "x");
}

TEST_F(KeyValueFileTest, StatementsSpanLinesAndShareThem) {
  Load("A=\r\n\"x\"; B=\"y\"; C\r\n=\r\n1\r\n;");
  EXPECT_EQ(reader.FirstStatement(), "A=\"x\"");
  EXPECT_EQ(reader.NextStatement(), " B=\"y\"");
  EXPECT_EQ(reader.NextStatement(), " C=1");
  EXPECT_EQ(reader.NextStatement(), "");
  EXPECT_EQ(reader.NextStatement(), "");
  EXPECT_EQ(reader.ReadInteger("C"), 1);
}

// A cut would lose a long path's closing quote, and with it the path.
TEST_F(KeyValueFileTest, StatementIsReadWhole) {
  std::string value(1100, 'v');
  Load("A=\"" + value + "\";B=\"y\";");
  EXPECT_EQ(reader.FirstStatement(), "A=\"" + value + "\"");
  EXPECT_EQ(reader.ReadString("A"), value);
  EXPECT_EQ(reader.ReadString("B"), "y");
}

TEST_F(KeyValueFileTest, OnlyTheFirst20480BytesAreSeen) {
  std::string filler = "PAD=\"" + std::string(240, 'p') + "\";\r\n";
  std::string text;
  while (text.size() + filler.size() <= 20480 - 11) text += filler;
  text.append(20480 - 11 - text.size(), '\n');  // line ends count for nothing
  text += "EDGE=\"cut\";";
  ASSERT_EQ(text.size(), 20480u);
  Load(text + "LATE=\"never\";");
  EXPECT_EQ(reader.ReadString("EDGE"), "cut");
  EXPECT_EQ(reader.ReadString("LATE"), "");

  // A statement cut by the limit ends there: its value is then "cut" and
  // its tail never seen.
  Load(text.substr(0, 20480 - 11) + "EDGE=\"cut\"  more\";");
  EXPECT_EQ(reader.ReadString("EDGE"), "cut");
}

TEST_F(KeyValueFileTest, MissingFileAndReadOnlyFile) {
  reader.Init();
  EXPECT_FALSE(reader.LoadFile(dir / "NONE.CFG"));
  WriteBytes(dir / "RO.CFG", "A=\"x\";");
  ASSERT_EQ(platform::SetReadOnly(dir / "RO.CFG", true), platform::kNoError);
  EXPECT_TRUE(reader.LoadFile(dir / "ro.cfg"));  // read-only, any case
  EXPECT_EQ(reader.ReadString("A"), "x");
}

TEST_F(KeyValueFileTest, LoadingAgainForgetsTheFormerFile) {
  Load("A=\"a long first file\";B=\"b\";");
  Load("A=\"x\";");
  EXPECT_EQ(reader.ReadString("B"), "");
}

TEST_F(KeyValueFileTest, BufferComesFromTheHeap) {
  std::size_t before = platform::HeapInUse();
  reader.Init();
  EXPECT_EQ(platform::HeapInUse(), before + KeyValueFile::kBufferSize);
  reader.Done();
  EXPECT_FALSE(reader.HasBuffer());
  EXPECT_EQ(platform::HeapInUse(), before);
}

TEST_F(KeyValueFileTest, NoMemoryWritesTheConsoleLineAndLeavesNoBuffer) {
  std::string console;
  platform::testing::CaptureConsole(&console);
  platform::testing::SetHeapLimit(KeyValueFile::kBufferSize - 1);
  reader.Init();
  EXPECT_FALSE(reader.HasBuffer());
  EXPECT_EQ(console, "BufSys: Not enough memory. (req:20480)\r\n");
  WriteBytes(dir / "TEST.CFG", "A=\"x\";");
  EXPECT_FALSE(reader.LoadFile(dir / "TEST.CFG"));
  EXPECT_EQ(reader.ReadString("A"), "");
}

}  // namespace
