// LoadSettings: every key, the paths made and checked, the archiver search,
// the run log, and the ends of the program written to ERROR.LOG.
#include "config/load_settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "common/paths.h"
#include "common/product.h"
#include "config/key_value_file.h"
#include "config/message_range.h"
#include "config/search_path.h"
#include "config_fixture.h"
#include "platform/host_calls.h"
#include "platform/testing.h"

namespace {

const std::string kSeparator = "= " + std::string(78, '=') + "\r\n";
const std::string kDateLine = "= 07:05:09 LogDate: Sun, 05 Jun 1994\r\n";

class LoadSettingsTest : public ConfigTest {
 protected:
  // Reads `text` as the configuration through ReadSettings, with the
  // paths of a usable home unless it names its own.
  bool ReadFrom(std::string text) {
    if (text.find("PATH") == std::string::npos) {
      MakeDir(dir / "spool");
      text = "FAQPATH=\"spool\";TMPPATH=\"work\";OUTPATH=\"out\";" + text;
    }
    WriteConfig(text);
    KeyValueFile file(host);
    file.Init();
    EXPECT_FALSE(file.LoadFile(home + "TALVORN.CFG").failed());
    return !ReadSettings(context, file);
  }
};

TEST_F(LoadSettingsTest, EveryKeyIsReadAndPrepared) {
  MakeDir(dir / "spool");
  MakeDir(dir / "bin");
  WriteBytes(dir / "bin/PKZIP.EXE", "");
  platform::testing::SetEnvironment(host, {"PATH=" + dir.path() + "none:" + dir.path() + "bin"});
  WriteConfig(
      "FAQPATH     = \"" + dir.path() + "spool\";\r\n"
      "TMPPATH     = \"" + dir.path() + "work/a/b/\";\r\n"
      "OUTPATH     = \"out\";\r\n"
      "LASTCHECK   = 40000;\r\n"
      "MAKE4DOS    = TRUE;\r\nBUFFERIO    = FALSE;\r\nDELFIRST    = true;\r\n"
      "MAKEDIZ     = TRUE;\r\nDOSORT      = TRUE;\r\nLOWSPACE    = FALSE;\r\n"
      "LOGFILE     = \"TALVORN.LOG\";\r\nLOGLEVEL    = 3;\r\n"
      "UNKNOWN     = \"UNKNOWN.LST\";\r\nCOMPRESS    = \"pkzip.exe  -ex -a\";\r\n"
      "OKVALUE     = -1;\r\nMAKETICK    = TRUE;\r\nTICKAREA    = \"FAQS\";\r\n"
      "TICKNODE    = \"2:123/456\";\r\nTICKPW      = \"secret\";\r\n");
  EXPECT_FALSE(LoadSettings(context));
  StartRunLog(context);

  EXPECT_EQ(settings.FaqPath, dir.path() + "spool/");
  EXPECT_EQ(settings.TmpPath, dir.path() + "work/a/b/");
  EXPECT_EQ(settings.OutPath, dir.path() + "out/");
  EXPECT_TRUE(PathExists(dir / "work/a/b"));
  EXPECT_TRUE(PathExists(dir / "out"));
  EXPECT_EQ(settings.LastCheck, 40000);
  EXPECT_EQ(settings.OkValue, -1);
  EXPECT_EQ(settings.LogLevel, 3);
  EXPECT_EQ(settings.LogFile, "TALVORN.LOG");
  EXPECT_EQ(settings.Unknown, "UNKNOWN.LST");
  EXPECT_TRUE(settings.Make4Dos);
  EXPECT_TRUE(settings.MakeDiz);
  EXPECT_FALSE(settings.BufferIo);
  EXPECT_TRUE(settings.DelFirst);
  EXPECT_TRUE(settings.DoSort);
  EXPECT_FALSE(settings.LowSpace);
  EXPECT_TRUE(settings.MakeTick);
  EXPECT_EQ(settings.TickArea, "FAQS");
  EXPECT_EQ(settings.TickNode, "2:123/456");
  EXPECT_EQ(settings.TickPw, "secret");
  EXPECT_EQ(settings.CompressProgram, dir.path() + "bin/PKZIP.EXE");
  EXPECT_EQ(settings.CompressArgs, "-ex -a");
  EXPECT_EQ(settings.CompressAsRead, "pkzip.exe  -ex -a");

  EXPECT_TRUE(log.IsOpen());
  EXPECT_EQ(log.FileName(), home + "TALVORN.LOG");
  EXPECT_EQ(log.Level(), 3);
  log.CloseRunLog();
  EXPECT_EQ(ReadBytes(home + "TALVORN.LOG"),
            "\xFE LogFile for: " + std::string(ProductTitle()) + "\r\n" +
                kSeparator + "\r\n" + kDateLine);
  EXPECT_FALSE(PathExists(home + "ERROR.LOG"));
  EXPECT_EQ(platform::HeapInUse(host), 0u);
}

TEST_F(LoadSettingsTest, MissingKeysTakeTheirDefaults) {
  MakeDir(dir / "spool");
  ASSERT_TRUE(ReadFrom("FAQPATH = \"spool\"; TMPPATH = \"spool/work\";"));
  EXPECT_EQ(settings.FaqPath, dir.path() + "spool/");
  EXPECT_EQ(settings.OutPath, dir.path());  // the current directory
  EXPECT_EQ(settings.LogFile, "");
  EXPECT_EQ(settings.LastCheck, 0);
  EXPECT_FALSE(settings.DoSort);
}

// CHARSET is empty or CP437 in any letter case; any other value would leave
// the texts unconverted without a word, and is refused.
TEST_F(LoadSettingsTest, CharsetAndTickSha256) {
  std::string base = "FAQPATH = \"" + dir.path() + "\";TMPPATH = \"" + dir.path() +
                     "work\";OUTPATH = \"" + dir.path() + "out\";";
  ASSERT_TRUE(ReadFrom(base));
  EXPECT_EQ(settings.Charset, "");
  EXPECT_FALSE(settings.TickSha256);
  ASSERT_TRUE(ReadFrom(base + "\r\nCHARSET = \"cp437\";\r\nTICKSHA256 = TRUE;\r\n"));
  EXPECT_EQ(settings.Charset, "CP437");
  EXPECT_TRUE(settings.TickSha256);
  WriteConfig(base + "CHARSET = \"UTF-8\";");
  KeyValueFile file(host);
  file.Init();
  ASSERT_FALSE(file.LoadFile(home + "TALVORN.CFG").failed());
  std::optional<std::string> refusal = ReadSettings(context, file);
  EXPECT_TRUE(refusal);
  std::string failure = refusal.value_or("");
  EXPECT_EQ(failure, "CHARSET UTF-8 not known.. Cannot continue.");
}

// The packing of TMPPATH takes every directory in it: it must be one of
// the program's own.
TEST_F(LoadSettingsTest, TmpPathThatHoldsWhatTheRunNeedsIsRefused) {
  MakeDir(dir / "spool");
  MakeDir(dir / "shared");
  ::chmod((dir / "shared").c_str(), 01777);
  std::string spool = dir.path() + "spool/";
  struct {
    std::string config;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"TMPPATH=\"work\";OUTPATH=\"out\";", ""},
      {"TMPPATH=\"spool/work\";OUTPATH=\"out\";", ""},
      {"OUTPATH=\"out\";", "TMPPATH " + dir.path() + " holds the home directory " + home},
      {"TMPPATH=\"" + dir.path() + "/spool/..\";OUTPATH=\"out\";",
       "TMPPATH " + dir.path() + " holds the home directory"},
      {"TMPPATH=\"home/..\";", "TMPPATH " + dir.path() + " holds"},
      {"TMPPATH=\"home\";OUTPATH=\"out\";", "TMPPATH " + home + " is the home directory"},
      {"TMPPATH=\"spool\";OUTPATH=\"out\";", "TMPPATH " + spool + " is FAQPATH"},
      {"TMPPATH=\"out\";OUTPATH=\"out\";", "TMPPATH " + dir.path() + "out/ is OUTPATH"},
      {"TMPPATH=\"home/x/..\";OUTPATH=\"out\";", "TMPPATH " + home + " is the home directory"},
      {"TMPPATH=\"" + spool + "..\";OUTPATH=\"" + spool + "out\";",
       "TMPPATH " + dir.path() + " holds the home directory"},
      {"TMPPATH=\"shared\";OUTPATH=\"out\";",
       "TMPPATH " + dir.path() + "shared/ is a directory every user writes into"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    WriteConfig("FAQPATH=\"spool\";" + c.config);
    KeyValueFile file(host);
    file.Init();
    ASSERT_FALSE(file.LoadFile(home + "TALVORN.CFG").failed());
    std::optional<std::string> refusal = ReadSettings(context, file);
    EXPECT_EQ(!refusal, c.refusal.empty());
    std::string failure = refusal.value_or("");
    EXPECT_TRUE(failure.starts_with(c.refusal)) << failure;
    if (!c.refusal.empty()) {
      EXPECT_TRUE(failure.ends_with(".. Cannot continue."));
    }
  }
}

TEST_F(LoadSettingsTest, NumbersAreReadInFull) {
  struct {
    const char* text;
    std::int16_t ok_value;
    std::uint8_t log_level;
    std::int32_t last_check;
  } cases[] = {
      {"OKVALUE=32767;LOGLEVEL=6;LASTCHECK=32768;", 32767, 6, 32768},
      {"OKVALUE=-1;LOGLEVEL=0;LASTCHECK=2147483647;", -1, 0, 2147483647},
      {"OKVALUE=-32768;LOGLEVEL=3;", -32768, 3, 0},
      {"", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(ReadFrom(c.text));
    EXPECT_EQ(settings.OkValue, c.ok_value);
    EXPECT_EQ(settings.LogLevel, c.log_level);
    EXPECT_EQ(settings.LastCheck, c.last_check);
  }
}

TEST_F(LoadSettingsTest, ChildTimeIsTheDefaultUnlessSet) {
  const struct {
    const char* text;
    std::uint32_t seconds;
  } cases[] = {
      {"", 3600},
      {"OKVALUE=0;", 3600},
      {"CHILDTIME=0;", 0},
      {"childtime = 90;", 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(ReadFrom(c.text));
    EXPECT_EQ(settings.ChildTime, c.seconds);
  }
}

// Paths are whole up to the longest; the TIC texts keep their widths.
TEST_F(LoadSettingsTest, PathsAreWholeOtherTextsCutToTheirWidths) {
  std::string long_name(kLongestPath, 'x');
  std::string out = dir.path();  // a host name holds at most 255 bytes
  while (out.size() + 201 <= kLongestPath) out += std::string(200, 'o') + "/";
  out += std::string(kLongestPath - out.size(), 'p');
  MakeDir(dir / "spool");
  ASSERT_TRUE(ReadFrom("FAQPATH=\"spool\";TMPPATH=\"work\";LOGFILE=\"" + long_name +
                       "\";UNKNOWN=\"" + long_name +
                       "\";TICKPW=\"" + long_name + "\";COMPRESS=\"" + long_name +
                       " -q " + long_name + "\";OUTPATH=\"" + out + "\";"));
  EXPECT_EQ(settings.LogFile, long_name);
  EXPECT_EQ(settings.Unknown, long_name);
  EXPECT_EQ(settings.TickPw.size(), 80u);
  EXPECT_EQ(settings.CompressAsRead, long_name + " -q " + long_name);
  EXPECT_EQ(settings.CompressArgs, "-q " + long_name);
  EXPECT_EQ(settings.OutPath, out + "/");
  EXPECT_TRUE(DirectoryExists(host, out));
}

TEST_F(LoadSettingsTest, ArchiverIsFoundAsWrittenThenAlongPath) {
  MakeDir(dir / "bin");
  MakeDir(dir / "dirs/PKZIP.EXE");  // a directory is passed over
  MakeDir(dir / "tools");
  WriteBytes(dir / "bin/pkzip.exe", "");
  WriteBytes(dir / "ARJ.EXE", "");
  WriteBytes(dir / "tools/ZIP.EXE", "");
  std::string bin = dir.path() + "bin";
  struct {
    const char* program;
    std::string path;
    std::string found;
  } cases[] = {
      {"PKZIP.EXE", dir.path() + "dirs:" + bin, bin + "/PKZIP.EXE"},
      {"PKZIP.EXE", "::" + bin + "/", bin + "/PKZIP.EXE"},
      {"PKZIP", bin, ""},  // no extension is added
      {"NOWHERE.EXE", bin, ""},
      {"ARJ.EXE", bin, "ARJ.EXE"},  // as written, in the current directory
      {"", bin, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + (" on " + c.path));
    platform::testing::SetEnvironment(host, {"PATH=" + c.path});
    EXPECT_EQ(FindOnSearchPath(host, c.program), c.found);
  }
  std::string own = dir.path() + "TOOLS/ZIP.EXE";  // its own directory
  EXPECT_EQ(FindOnSearchPath(host, own), own);
}

TEST_F(LoadSettingsTest, ArchiverNotFoundKeepsTheValueAsRead) {
  ASSERT_TRUE(ReadFrom("COMPRESS = \"arj.exe a -e\";"));
  EXPECT_EQ(settings.CompressProgram, "");
  EXPECT_EQ(settings.CompressArgs, "a -e");
  EXPECT_EQ(settings.CompressAsRead, "arj.exe a -e");
}

TEST_F(LoadSettingsTest, AnotherConfigurationFileIsNamedInTheLog) {
  MakeDir(dir / "spool");
  for (const char* name : {"OTHER.CFG", "TALVORN.CFG"}) {
    SCOPED_TRACE(name);
    std::remove((home + "LOG.TXT").c_str());
    WriteConfig("LOGFILE = \"LOG.TXT\"; LOGLEVEL = 3; FAQPATH = \"spool\"; "
                "TMPPATH = \"work\"; OUTPATH = \"out\";", name);
    run.CfgName = name;
    EXPECT_FALSE(LoadSettings(context));
    StartRunLog(context);
    std::string text = LogBody();
    EXPECT_EQ(text.find("Using: ") == std::string::npos,
              std::string(name) == "TALVORN.CFG")
        << text;
    if (std::string(name) == "OTHER.CFG") {
      EXPECT_EQ(text, "> 07:05:09 Using: OTHER.CFG\r\n");
    }
  }
}

// A log whose first write fails on a full disk, and whose close after it
// fails too, is reported with the write's reason: the failure that closed
// it, not the close's.
TEST_F(LoadSettingsTest, ALogThatCannotBeWrittenIsShownWithTheWritesReason) {
  MakeDir(dir / "spool");
  WriteConfig("LOGFILE = \"TALVORN.LOG\"; FAQPATH = \"spool\"; TMPPATH = \"work\"; "
              "OUTPATH = \"out\";");
  EXPECT_FALSE(LoadSettings(context));
  std::string errors;
  platform::testing::CaptureErrors(host, &errors);
  host.calls().write = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  platform::testing::InjectFault(host, platform::testing::Operation::kClose, 1,
                                 platform::kAccessDenied);
  StartRunLog(context);
  host.calls() = platform::RealHostCalls();
  EXPECT_EQ(errors, "Couldn't open the log " + home + "TALVORN.LOG: No space left on device\n");
}

TEST_F(LoadSettingsTest, LowSpaceForcesRescan) {
  MakeDir(dir / "spool");
  for (const char* name : {"5", "9", "12"}) WriteBytes(dir / "spool/" + name, "");
  WriteConfig("FAQPATH=\"spool\";TMPPATH=\"work\";OUTPATH=\"out\";LASTCHECK=9;LOWSPACE=TRUE;");
  EXPECT_FALSE(LoadSettings(context));
  FindMessageRange(host, settings, run, log);
  EXPECT_TRUE(run.Rescan);
  EXPECT_EQ(run.FirstMessage, 5);
  EXPECT_EQ(run.LastMessage, 12);

  WriteConfig("FAQPATH=\"spool\";TMPPATH=\"work\";OUTPATH=\"out\";LASTCHECK=9;");
  run.Rescan = false;
  EXPECT_FALSE(LoadSettings(context));
  FindMessageRange(host, settings, run, log);
  EXPECT_FALSE(run.Rescan);
  EXPECT_EQ(run.FirstMessage, 10);
  EXPECT_EQ(run.LastMessage, 12);
}

// The group word ends at a tab as the look-ups read it: a quote in the
// pattern or the description after it reaches no argument text.
TEST_F(LoadSettingsTest, QuoteAfterATabSeparatedGroupWordIsNoRefusedGroup) {
  WriteBytes(home + "EXTRACT.LST", "NEWS\tnews/\"quoted\" The \"news\" FAQs\r\n");
  WriteConfig("TMPPATH=\"work\";OUTPATH=\"out\";");
  EXPECT_FALSE(LoadSettings(context));
}

// Without a record of the last run, a spool whose highest number is below
// LASTCHECK is taken for one whose newest articles went: nothing is read
// again, and LASTCHECK stays.
TEST_F(LoadSettingsTest, ASpoolBelowLastCheckIsNoRescanWithoutARecord) {
  MakeDir(dir / "spool");
  WriteConfig("FAQPATH=\"spool\";TMPPATH=\"work\";OUTPATH=\"out\";LASTCHECK=500;");
  EXPECT_FALSE(LoadSettings(context));
  FindMessageRange(host, settings, run, log);
  EXPECT_FALSE(run.Rescan);  // empty: nothing to read either way
  EXPECT_GT(run.FirstMessage, run.LastMessage);

  struct {
    const char* last_check;
    MessageNumber first, last;
  } cases[] = {{"500", 501, 500}, {"4", 5, 4}, {"3", 4, 3}, {"1", 2, 3}};
  for (const char* name : {"1", "2", "3"}) WriteBytes(dir / "spool/" + name, "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last_check);
    log.CloseRunLog();
    run.Rescan = false;
    WriteConfig("FAQPATH=\"spool\";TMPPATH=\"work\";OUTPATH=\"out\";LASTCHECK=" + std::string(c.last_check) + ";");
    EXPECT_FALSE(LoadSettings(context));
    FindMessageRange(host, settings, run, log);
    EXPECT_FALSE(run.Rescan);
    EXPECT_FALSE(run.Renumbered);
    EXPECT_EQ(run.FirstMessage, c.first);
    EXPECT_EQ(run.LastMessage, c.last);
  }
}

// Ending the program: ERROR.LOG and the exit code. The child's console is
// captured and handed to stderr by an exit procedure, where the death test
// sees it.
std::string* child_console = nullptr;
std::string* child_errors = nullptr;
void ShowConsole() {
  std::fputs(child_console->c_str(), stderr);
  std::fputs(child_errors->c_str(), stderr);
}

void LoadSettingsShowingConsole(RunContext& context) {
  platform::Host& host = context.host;
  static std::string console;
  static std::string errors;
  child_console = &console;
  child_errors = &errors;
  platform::testing::CaptureConsole(host, &console);
  platform::testing::CaptureErrors(host, &errors);
  platform::InstallExitProcedure(host, ShowConsole);
  // As the driver does with the end the settings hand up.
  if (RunEndOrNone end = LoadSettings(context)) {
    platform::EndProgram(host, end->exit_code);
  }
}

std::string NewErrorLog(const std::string& line) {
  return "\xFE LogFile for: " + std::string(ProductTitle()) + "\r\n" +
         kSeparator + "\r\n" + kDateLine + "@ 07:05:09 " + line + "\r\n";
}

using LoadSettingsDeathTest = LoadSettingsTest;

TEST_F(LoadSettingsDeathTest, NoMemoryForTheReaderEndsWithCode1) {
  WriteConfig("LOGFILE = \"TALVORN.LOG\";");
  EXPECT_EXIT(
      {
        platform::testing::SetHeapLimit(host, KeyValueFile::kBufferSize - 1);
        LoadSettingsShowingConsole(context);
      },
      ::testing::ExitedWithCode(1), "^BufSys: Not enough memory\\. \\(req:20480\\)\r\nNot enough memory!\n$");
  EXPECT_EQ(ReadBytes(home + "ERROR.LOG"), NewErrorLog("Not enough memory!"));
  EXPECT_FALSE(PathExists(home + "TALVORN.LOG"));
}

TEST_F(LoadSettingsDeathTest, MissingConfigurationEndsWithCode2) {
  run.CfgName = "OTHER.CFG";
  // The words a stored tool looks for come first, then the path and why.
  EXPECT_EXIT(LoadSettingsShowingConsole(context), ::testing::ExitedWithCode(2),
              "^OTHER\\.CFG not found\\.\\.\\. " + home +
                  "OTHER\\.CFG: No such file or directory\n$");
  const std::string entry = kDateLine + "@ 07:05:09 OTHER.CFG not found... ";
  std::string first = ReadBytes(home + "ERROR.LOG");
  EXPECT_TRUE(first.starts_with(NewErrorLog("").substr(0, NewErrorLog("").size() - 13)))
      << first;
  EXPECT_NE(first.find(entry), std::string::npos) << first;

  // A second failure appends to ERROR.LOG: a date line and the message.
  EXPECT_EXIT(LoadSettingsShowingConsole(context), ::testing::ExitedWithCode(2),
              "");
  std::string both = ReadBytes(home + "ERROR.LOG");
  EXPECT_EQ(both.substr(0, first.size()), first);
  EXPECT_TRUE(both.substr(first.size()).starts_with(entry)) << both;
}

TEST_F(LoadSettingsDeathTest, MissingFaqPathEndsWithCode2) {
  WriteBytes(dir / "afile", "");
  for (const char* faq_path : {"nodir", "afile"}) {
    SCOPED_TRACE(faq_path);
    std::remove((home + "ERROR.LOG").c_str());
    WriteConfig("FAQPATH = \"" + std::string(faq_path) +
                "\"; LOGFILE = \"TALVORN.LOG\"; TMPPATH = \"work\";");
    EXPECT_EXIT(LoadSettingsShowingConsole(context), ::testing::ExitedWithCode(2),
                "^FAQPath not found\\.\\. Cannot continue\\. FAQPATH \"" + std::string(faq_path) +
                    "\", relative to the current directory, is " + dir / faq_path + "/: " +
                    (faq_path == std::string("afile") ? "Not a directory" : "No such file or directory") +
                    "\n$");
    EXPECT_TRUE(ReadBytes(home + "ERROR.LOG").starts_with(NewErrorLog("").substr(0, NewErrorLog("").size() - 13)));
    EXPECT_NE(ReadBytes(home + "ERROR.LOG").find("@ 07:05:09 FAQPath not found.. Cannot continue. "),
              std::string::npos);
    EXPECT_FALSE(PathExists(home + "TALVORN.LOG"));
    EXPECT_FALSE(PathExists(dir / "work"));
  }
}

// A path is used whole up to the longest one; a longer one, or one with a
// double quote that no argument text could quote, ends the run before
// anything is made, and the line names the setting.
TEST_F(LoadSettingsDeathTest, PathLongerThanTheLongestOrHoldingAQuoteEndsWithCode2) {
  std::string too_long = dir / std::string(kLongestPath + 1 - dir.path().size(), 'L');
  std::string quoted = dir / "a\"b";
  struct {
    std::string config;
    std::string line;
  } cases[] = {
      {"FAQPATH=\"" + too_long + "\";", "FAQPATH longer than 1023 characters.. Cannot continue."},
      {"TMPPATH=\"" + too_long + "X\";", "TMPPATH longer than 1023 characters.. Cannot continue."},
      {"OUTPATH=\"" + too_long + "Y\";", "OUTPATH longer than 1023 characters.. Cannot continue."},
      {"LOGFILE=\"" + std::string(1024, 'g') + "\";",
       "LOGFILE longer than 1023 characters.. Cannot continue."},
      {"UNKNOWN=\"" + std::string(1024, 'u') + "\";",
       "UNKNOWN longer than 1023 characters.. Cannot continue."},
      {"COMPRESS=\"" + too_long + " -q\";",
       "COMPRESS longer than 1023 characters.. Cannot continue."},
      {"OUTPATH=\"" + dir / "a>b" + "\";", "OUTPATH holds a double quote, < or >.. Cannot continue."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::remove((home + "ERROR.LOG").c_str());
    // The keys the case leaves out, so that only its own refusal ends it.
    std::string config = c.config;
    if (config.find("LOGFILE") == std::string::npos) config += "LOGFILE=\"TALVORN.LOG\";";
    if (config.find("TMPPATH") == std::string::npos) config += "TMPPATH=\"" + dir / "work\";";
    if (config.find("OUTPATH") == std::string::npos) config += "OUTPATH=\"" + dir / "out\";";
    WriteConfig(config);
    EXPECT_EXIT(LoadSettingsShowingConsole(context), ::testing::ExitedWithCode(2),
                "^[A-Z]+ (longer|holds)");
    EXPECT_EQ(ReadBytes(home + "ERROR.LOG"), NewErrorLog(c.line));
    EXPECT_FALSE(PathExists(home + "TALVORN.LOG"));
    EXPECT_FALSE(PathExists(too_long + "X"));
    EXPECT_FALSE(PathExists(too_long + "Y"));
    EXPECT_FALSE(PathExists(quoted));
  }
}

// EXTRACT.LST's output directories and group words reach the same
// argument texts, and are refused at the start in the same way. (A
// [PATH=] longer than a path may be is a refused settings line, which
// holds back the groups after it: the run goes on.)
TEST_F(LoadSettingsDeathTest, ExtractListPathOrGroupQuotedEndsWithCode2) {
  const struct {
    std::string list;
    std::string line;
  } cases[] = {
      {"[path=/srv/a\"b]\r\n", "PATH= of EXTRACT.LST holds a double quote, < or >.. Cannot continue."},
      {"NE<WS news/ News\r\n", "EXTRACT.LST group holds a double quote, < or >.. Cannot continue."},
      {"NE\"WS news/ News\r\n", "EXTRACT.LST group holds a double quote, < or >.. Cannot continue."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::remove((home + "ERROR.LOG").c_str());
    WriteBytes(home + "EXTRACT.LST", c.list);
    WriteConfig("LOGFILE=\"TALVORN.LOG\";TMPPATH=\"" + dir / "work\";OUTPATH=\"" + dir / "out\";");
    EXPECT_EXIT(LoadSettingsShowingConsole(context), ::testing::ExitedWithCode(2), "^(PATH=|EXTRACT)");
    EXPECT_EQ(ReadBytes(home + "ERROR.LOG"), NewErrorLog(c.line));
  }
}

}  // namespace
