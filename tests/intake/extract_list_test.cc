// The extract list: prefix patterns in file order, catch-all and ignore
// lines, the odd lines the format allows, and the settings lines that give
// each group its path and TIC values.
#include "intake/extract_list.h"
#include "intake/extract_list_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "intake_fixture.h"

namespace {

// CheckExtractList's findings (and groups) into the caller's; false when
// the list cannot be read.
bool ListChecked(platform::Host& host, std::string_view home_dir, bool deep,
                 std::vector<ExtractListFinding>* findings,
                 std::vector<std::string>* groups = nullptr) {
  ExtractListCheck check = CheckExtractList(host, home_dir, deep);
  *findings = std::move(check.Findings);
  if (groups != nullptr) *groups = std::move(check.Groups);
  return !check.Failure.failed();
}

class ExtractListTest : public IntakeTest {
 protected:
  std::string Group(std::string_view archive_name) {
    Text group, description;
    EXPECT_FALSE(FindExtractGroup(context, read_buffer, archive_name, &group, &description));
    return group.str() + (group.empty() ? "" : "|" + description.str());
  }
  // The refused line that holds the name back; 0 for none.
  int RefusedLine(std::string_view archive_name) {
    ExtractMatch match;
    EXPECT_FALSE(MatchExtractLine(context, read_buffer, archive_name, &match));
    EXPECT_TRUE(match.RefusedLine == 0 || !match.Matched());
    return match.RefusedLine;
  }
  ExtractEntry Entry(std::string_view group) {
    ExtractEntry entry;
    entry.Path = dir / "out/";
    entry.TickArea = "GENERAL";
    entry.TickNode = "2:2/0";
    entry.TickPw = "SECRET";
    EXPECT_FALSE(ReadExtractEntry(context, read_buffer, group, &entry));
    return entry;
  }
};

const char kExample[] =
    "# groups for the news gateway\r\n"
    "[PATH=%FAQS]\r\n"
    "[TICKAREA=FAQS]\r\n"
    "!SKIP alt.pictures.\r\n"
    "NEWS news.answers/ Introductions to the newsgroups\r\n"
    "NEWS news-answers/ Introductions to the newsgroups\r\n"
    "[PATH=/archive/dos]\r\n"
    "[TICKAREA=DOSFAQ]\r\n"
    "DOSFAQ comp/os/msdos/ Questions and answers about DOS\r\n";

TEST_F(ExtractListTest, FindsTheFirstLineWhosePatternBeginsTheName) {
  WriteExtractList(kExample);
  EXPECT_EQ(Group("news.answers/intro"), "NEWS|Introductions to the newsgroups");
  EXPECT_EQ(Group("News-Answers/x"), "NEWS|Introductions to the newsgroups");
  EXPECT_EQ(Group("alt.pictures.misc/faq"), "!SKIP|");
  EXPECT_EQ(Group("comp/os/msdos/general"), "DOSFAQ|Questions and answers about DOS");
  EXPECT_EQ(Group("comp/os/"), "");  // shorter than the pattern
  EXPECT_EQ(Group("rec/pets"), "");
  EXPECT_EQ(Group(""), "");
}

TEST_F(ExtractListTest, OrderDecidesBetweenOverlappingLines) {
  WriteExtractList(
      "!IGN comp/os/secret/\n"
      "OS2 comp/os/os2/ OS/2  \n"
      "COMP comp/ Computing\n"
      "OS2LATE comp/os/os2/ never reached\n"
      "ALL\n"
      "AFTER x/ never reached either\n");
  EXPECT_EQ(Group("comp/os/secret/a"), "!IGN|");
  EXPECT_EQ(Group("COMP/OS/OS2/part1"), "OS2|OS/2  ");  // trailing blanks kept
  EXPECT_EQ(Group("comp/os/os2/part2"), "OS2|OS/2  ");
  EXPECT_EQ(Group("comp/lang/c"), "COMP|Computing");
  EXPECT_EQ(Group("x/anything"), "ALL|");  // the catch-all comes first
  EXPECT_EQ(Group(""), "");                // not even the catch-all
}

TEST_F(ExtractListTest, OddLinesReadAsTheFormatSays) {
  // Blanks and tabs both separate the fields.
  WriteExtractList("NEWS\tnews.answers/\tIntroductions\n");
  EXPECT_EQ(Group("news.answers/x"), "NEWS|Introductions");
  EXPECT_EQ(Group("anything"), "");
  // A line of blanks and tabs is an empty line, as the sysop sees it.
  WriteExtractList("A a/ first\n \t \nB b/ reached\n");
  EXPECT_EQ(Group("a/1"), "A|first");
  EXPECT_EQ(Group("b/1"), "B|reached");
  // A Windows editor's byte-order mark is no part of the first group word.
  WriteExtractList("\xEF\xBB\xBF" "A a/ first\n");
  EXPECT_EQ(Group("a/1"), "A|first");
  // A blank before "#" makes a group line; settings lines never match.
  WriteExtractList("[PATH=x]\n #x comp/ hash\n# c/ comment\n");
  EXPECT_EQ(Group("comp/1"), "#X|hash");
  EXPECT_EQ(Group("c/1"), "");
  WriteExtractList("");
  EXPECT_EQ(Group("a"), "");
}

// The report shows the line that matched: its number counts every line of
// the file.
TEST_F(ExtractListTest, TheMatchNamesItsLine) {
  WriteExtractList("# c\n\n[TICKAREA=X]\nA a/ first\n \t \nB b/ next\n");
  ExtractMatch match;
  ASSERT_FALSE(MatchExtractLine(context, read_buffer, "a/1", &match));
  ASSERT_TRUE(match.Matched());
  EXPECT_EQ(match.LineNumber, 4);
  EXPECT_EQ(match.Line.str(), "A a/ first");
  EXPECT_EQ(match.Group.str(), "A");
  EXPECT_EQ(match.Description.str(), "first");
  ASSERT_FALSE(MatchExtractLine(context, read_buffer, "b/1", &match));
  ASSERT_TRUE(match.Matched());
  EXPECT_EQ(match.LineNumber, 6);
  EXPECT_EQ(match.Group.str(), "B");
  WriteExtractList("A a/ first\n");
  ASSERT_FALSE(MatchExtractLine(context, read_buffer, "b/1", &match));
  EXPECT_FALSE(match.Matched());
  EXPECT_EQ(match.LineNumber, 0);
  EXPECT_EQ(match.Line.str(), "");
}

TEST_F(ExtractListTest, EntryTakesTheSettingsBeforeTheGroupsFirstLine) {
  WriteExtractList(kExample);
  ExtractEntry news = Entry("news");
  EXPECT_EQ(news.Description.str(), "Introductions to the newsgroups");
  EXPECT_EQ(news.Path.str(), dir / "out/FAQS/");
  EXPECT_EQ(news.TickArea.str(), "FAQS");
  EXPECT_EQ(news.TickNode.str(), "2:2/0");
  EXPECT_EQ(news.TickPw.str(), "SECRET");
  ExtractEntry dos = Entry("DOSFAQ");
  EXPECT_EQ(dos.Description.str(), "Questions and answers about DOS");
  EXPECT_EQ(dos.Path.str(), "/archive/dos/");
  EXPECT_EQ(dos.TickArea.str(), "DOSFAQ");
  ExtractEntry none = Entry("OTHER");
  EXPECT_EQ(none.Description.str(), kNoDescription);
  EXPECT_EQ(none.Path.str(), "/archive/dos/");  // every settings line applied
  EXPECT_EQ(none.TickArea.str(), "DOSFAQ");
}

TEST_F(ExtractListTest, SettingsLinesTable) {
  struct Case {
    const char* lines;
    const char* path;  // relative to the test directory; "" = unchanged
    const char* area;
  };
  const Case cases[] = {
      {"[PATH=%FAQS]", "out/FAQS/", "GENERAL"},
      {"[path=%\\faqs]", "out/faqs/", "GENERAL"},
      {"[PATH=%/faqs]", "out/faqs/", "GENERAL"},
      {"[PATH=%A]\n[PATH=%B]", "out/A/B/", "GENERAL"},
      {"[PATH=%a]b]", "out/a]b/", "GENERAL"},  // only a last "]" goes
      {"[TICKAREA=dos] \t", "", "DOS"},         // unseen blanks after it do not count
      {"[PATH=%FAQS \t", "out/FAQS/", "GENERAL"},
      {"[tickarea=  dos faqs ]", "", "DOS"},  // first word, upper-cased
      {"[TICKAREA=a]\n[TICKAREA=b]", "", "B"},
      {"[TICKAREA=early]\nG g/ Group G\n[TICKAREA=late]", "", "EARLY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    WriteExtractList(std::string(c.lines) + "\nG g/ Group G\n");
    ExtractEntry entry = Entry("G");
    EXPECT_EQ(entry.Path.str(), dir / (*c.path ? c.path : "out/"));
    EXPECT_EQ(entry.TickArea.str(), c.area);
    EXPECT_EQ(entry.Description.str(), "Group G");
    EXPECT_EQ(entry.RefusedSettingLine, 0);
  }
}

// A settings line that cannot be read changes nothing, and the groups
// whose first line follows it are told which line that was; the check
// names it in the words the run and -Check both show.
TEST_F(ExtractListTest, ASettingsLineThatCannotBeReadIsRefused) {
  struct Case {
    const char* line;
    const char* finding;
  };
  const Case cases[] = {
      {"[ TICKAREA=SPACEFAQ]",
       "the settings line has a blank after \"[\": expected [KEY=value] with the key TICKAREA "
       "right after the \"[\""},
      {"[\tPATH=x]",
       "the settings line has a blank after \"[\": expected [KEY=value] with the key PATH right "
       "after the \"[\""},
      {"[TICKERAREA=SPACEFAQ]",
       "unknown key \"TICKERAREA\" in a settings line; the nearest known key is TICKAREA, and "
       "the keys are PATH, TICKAREA, TICKNODE and TICKPW"},
      {"[TICKAREA =SPACEFAQ]",
       "unknown key \"TICKAREA \" in a settings line; the nearest known key is TICKAREA, and "
       "the keys are PATH, TICKAREA, TICKNODE and TICKPW"},
      {"[TICKAREA SPACEFAQ]",
       "the settings line [TICKAREA has no \"=\": expected [KEY=value]"},
      {"[TICKPW s3cret]", "the settings line [TICKPW has no \"=\": expected [KEY=value]"},
      {"[PATH]", "the settings line [PATH has no \"=\": expected [KEY=value]"},
      {"[TICKNODE=280/1027]",
       "the [TICKNODE=] value \"280/1027\" is no node address; expected zone:net/node or "
       "zone:net/node.point"},
      {"[TICKNODE=]",
       "the [TICKNODE=] value \"\" is no node address; expected zone:net/node or "
       "zone:net/node.point"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    WriteExtractList("EARLY e/ before\n" + std::string(c.line) + "\nG g/ Group G\n");
    ExtractEntry early = Entry("EARLY");
    EXPECT_EQ(early.RefusedSettingLine, 0);
    ExtractEntry entry = Entry("G");
    EXPECT_EQ(entry.Path.str(), dir / "out/");
    EXPECT_EQ(entry.TickArea.str(), "GENERAL");
    EXPECT_EQ(entry.TickNode.str(), "2:2/0");
    EXPECT_EQ(entry.TickPw.str(), "SECRET");
    EXPECT_EQ(entry.RefusedSettingLine, 2);
    EXPECT_EQ(Group("g/1"), "G|Group G");  // the look-up of groups goes on
    std::vector<ExtractListFinding> findings;
    ASSERT_TRUE(ListChecked(host, context.run.HomeDir, false, &findings));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].Line, 2);
    EXPECT_TRUE(findings[0].Error);
    EXPECT_EQ(findings[0].Text,
              std::string(c.finding) +
                  "; the line is not used, and no group whose first line follows it is packed "
                  "until it is mended");
    EXPECT_EQ(findings[0].Text.find("s3cret"), std::string::npos);
  }
  // Read as written, these are the lines the format has.
  WriteExtractList("\xEF\xBB\xBF[path=%\\faqs]\n[TICKNODE=2:280/1027.1 x]\n[TICKPW=]\n"
                   "[TICKAREA=]\nG g/ Group G\n");
  ExtractEntry entry = Entry("G");
  EXPECT_EQ(entry.Path.str(), dir / "out/faqs/");
  EXPECT_EQ(entry.TickNode.str(), "2:280/1027.1");
  EXPECT_EQ(entry.TickPw.str(), "");
  EXPECT_EQ(entry.TickArea.str(), "");
  EXPECT_EQ(entry.RefusedSettingLine, 0);
  std::vector<ExtractListFinding> findings;
  ASSERT_TRUE(ListChecked(host, context.run.HomeDir, false, &findings));
  EXPECT_TRUE(findings.empty());
  ASSERT_TRUE(ListChecked(host, context.run.HomeDir, true, &findings));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].Line, 3);
  EXPECT_FALSE(findings[0].Error);
}

// A group word no directory can carry is refused; the line is used by no
// look-up, and the lines after it still are, except for a name that the
// refused line would match first: that one waits until the line is mended.
TEST_F(ExtractListTest, GroupWordsNoDirectoryCanCarryAreRefused) {
  WriteExtractList("ABCDEFGHIJK x/ long word\nPETS.X pets/ dotted\nA/B a/ slash\n"
                   "A\\B b/ backslash\nA*B c/ star\n=== d/ rule\nABCDEFGH x/ fits\n"
                   "!SKIP.ME alt. ignored\nPETS pets/ the pets\ncon e/ device\nLpt1 f/ device\n"
                   "COM10 g/ no device\nCOM0 h/ no device\nNULL i/ no device\n");
  EXPECT_EQ(Entry("ABCDEFGHIJK").Description.str(), kNoDescription);
  EXPECT_EQ(Entry("PETS.X").Description.str(), kNoDescription);
  EXPECT_EQ(Entry("ABCDEFGH").Description.str(), "fits");
  EXPECT_EQ(Group("x/1"), "");
  EXPECT_EQ(RefusedLine("x/1"), 1);
  EXPECT_EQ(Group("pets/dogs"), "");
  EXPECT_EQ(RefusedLine("pets/dogs"), 2);
  const std::pair<const char*, int> refused[] = {{"a/1", 3}, {"b/1", 4}, {"c/1", 5},
                                                 {"d/1", 6}, {"e/1", 10}, {"f/1", 11}};
  for (const auto& [name, line] : refused) {
    EXPECT_EQ(Group(name), "") << name;
    EXPECT_EQ(RefusedLine(name), line) << name;
  }
  EXPECT_EQ(RefusedLine("g/1"), 0);
  EXPECT_EQ(Group("g/1"), "COM10|no device");
  EXPECT_EQ(Group("h/1"), "COM0|no device");
  EXPECT_EQ(Group("i/1"), "NULL|no device");
  EXPECT_EQ(Group("alt.x"), "!SKIP.ME|ignored");

  std::vector<ExtractListFinding> findings;
  ASSERT_TRUE(ListChecked(host, context.run.HomeDir, false, &findings));
  std::string shown;
  for (const ExtractListFinding& f : findings) {
    shown += std::to_string(f.Line) + (f.Error ? " E " : " W ") + f.Text + "\n";
  }
  EXPECT_EQ(shown,
            "1 E the group word ABCDEFGHIJK is longer than 10 characters, the most the packing "
            "looks up; the line is not used\n"
            "2 E the group word PETS.X holds \".\", which a directory name cannot hold; expected "
            "letters and digits; the line is not used\n"
            "3 E the group word A/B holds \"/\", which a directory name cannot hold; expected "
            "letters and digits; the line is not used\n"
            "4 E the group word A\\B holds \"\\\", which a directory name cannot hold; expected "
            "letters and digits; the line is not used\n"
            "5 E the group word A*B holds \"*\", which a directory name cannot hold; expected "
            "letters and digits; the line is not used\n"
            "6 E the group word === holds \"=\", which a directory name cannot hold; expected "
            "letters and digits; the line is not used\n"
            "10 E the group word CON is a DOS device name: DOS opens the device for CON.zip, "
            "so no caller could download it; expected another name; the line is not used\n"
            "11 E the group word LPT1 is a DOS device name: DOS opens the device for LPT1.zip, "
            "so no caller could download it; expected another name; the line is not used\n");
}

TEST_F(ExtractListTest, ChecksForTheCheckMode) {
  WriteExtractList(
      " \xFE This file contains unknown archive-names and their description.\n"
      "=====================\n"
      "SPACE space/* wildcard\n"
      "FOOD food/chocolate/faq chocolate\n"
      "FOOD games/videoarcade/faq arcade\n"
      "COMP comp/ all of comp\n"
      "COMP comp/lang/ never\n"
      "ALL\n"
      "LATE late/ after the catch-all\n");
  std::vector<ExtractListFinding> findings;
  std::vector<std::string> groups;
  ASSERT_TRUE(ListChecked(host, context.run.HomeDir, true, &findings, &groups));
  std::string shown;
  for (const ExtractListFinding& f : findings) {
    shown += std::to_string(f.Line) + (f.Error ? " E " : " W ") + f.Text + "\n";
  }
  EXPECT_EQ(shown,
            "1 W a line of the unknown-names list's header is skipped; expected a group line "
            "GROUP PATTERN DESCRIPTION\n"
            "2 W a line of the unknown-names list's header is skipped; expected a group line "
            "GROUP PATTERN DESCRIPTION\n"
            "3 W the pattern SPACE/* holds a wildcard, but patterns are prefixes: it matches "
            "only names that begin with these very characters\n"
            "5 W the FAQs of GAMES/VIDEOARCADE/FAQ and of FOOD/CHOCOLATE/FAQ (line 4) map to "
            "the same file name FAQ.FAQ in group FOOD\n"
            "7 W this line never matches: line 6 matches every name that begins with COMP/\n"
            "9 W this line never matches: line 8 matches every name\n");
  EXPECT_EQ(groups, (std::vector<std::string>{"SPACE", "FOOD", "COMP", "ALL", "LATE"}));
  // A run says what needs no deep look: a line behind a catch-all is dead.
  ASSERT_TRUE(ListChecked(host, context.run.HomeDir, false, &findings));
  std::string lines;
  for (const ExtractListFinding& f : findings) lines += std::to_string(f.Line) + " ";
  EXPECT_EQ(lines, "1 2 3 9 ");
}

// The reader ends the list at a Ctrl-Z; one with text after it is refused
// on its line, and what follows it is read by no look-up.
TEST_F(ExtractListTest, ACtrlZWithTextAfterItIsRefused) {
  struct Case {
    const char* list;
    int line;  // of the finding; 0 for none
  };
  const Case cases[] = {
      {"A a/ first\r\n\x1A", 0},
      {"A a/ first\r\n\x1A\r\n \t\x1A\n", 0},
      {"A a/ first\r\n\x1A\r\nB b/ second\r\n", 2},
      {"A a/ first\rB b/\x1A x\n", 2},
      {"A a/ first\r\n\r\nB b/ \x1A second\r\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    WriteExtractList(c.list);
    std::vector<ExtractListFinding> findings;
    ASSERT_TRUE(ListChecked(host, context.run.HomeDir, false, &findings));
    EXPECT_EQ(findings.size(), c.line > 0 ? 1u : 0u);
    if (findings.empty()) continue;
    EXPECT_EQ(findings[0].Line, c.line);
    EXPECT_TRUE(findings[0].Error);
    EXPECT_EQ(findings[0].Text,
              "a Ctrl-Z <0x1A> ends the list here, but text follows it; the lines after it are "
              "not used: expected only blanks and line ends after a Ctrl-Z");
  }
  EXPECT_EQ(Group("a/1"), "A|first");
}

TEST_F(ExtractListTest, GroupWordCountsWithTenCharacters) {
  WriteExtractList("");
  ExtractEntry empty = Entry("G");
  EXPECT_EQ(empty.Description.str(), kNoDescription);
  EXPECT_EQ(empty.Path.str(), dir / "out/");
}

TEST_F(ExtractListTest, SharedBufferReadsTheSame) {
  std::string list = "# " + std::string(600, '-') + "\n";
  for (int i = 0; i < 40; ++i) list += "G" + std::to_string(i) + " p" + std::to_string(i) + "/ d\n";
  WriteExtractList(list);
  for (bool buffered : {false, true}) {
    context.settings.BufferIo = buffered;
    EXPECT_EQ(Group("p39/x"), "G39|d");
  }
}

TEST_F(ExtractListTest, AListChangedDuringTheRunIsReadAgainAtTheNextLookUp) {
  namespace fs = std::filesystem;
  const std::string path = dir / "EXTRACT.LST";
  const struct {
    const char* how;
    std::function<void()> change;
  } cases[] = {
      {"a line added", [&] { WriteExtractList("A a/ first\nB b/ added\n"); }},
      {"mended in place to the same size",
       [&] {
         fs::file_time_type before = fs::last_write_time(path);
         WriteExtractList("A a/ other\n");
         fs::last_write_time(path, before + std::chrono::seconds(1));
       }},
      {"replaced by another file of the same size and time",
       [&] {
         fs::file_time_type before = fs::last_write_time(path);
         WriteBytes(dir / "NEW.LST", "A a/ other\n");
         fs::last_write_time(dir / "NEW.LST", before);
         fs::rename(dir / "NEW.LST", path);
       }},
  };
  for (bool buffered : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.how) + (buffered ? ", BUFFERIO" : ""));
      context.settings.BufferIo = buffered;
      WriteExtractList("A a/ first\n");
      EXPECT_EQ(Group("a/1"), "A|first");
      // Unchanged, the list is not opened or read again.
      int first = platform::testing::FaultableCalls(host);
      EXPECT_EQ(Group("a/2"), "A|first");
      EXPECT_EQ(Entry("A").Description.str(), "first");
      EXPECT_TRUE(platform::testing::CallsSince(host, first).empty());
      c.change();
      EXPECT_EQ(Group("a/3"), std::string(c.how) == "a line added" ? "A|first" : "A|other");
      EXPECT_EQ(Group("b/1"), std::string(c.how) == "a line added" ? "B|added" : "");
      // Changed again, the look-up meets the file and its failure.
      WriteExtractList("A a/ third and longer\n");
      platform::testing::InjectFault(host, platform::testing::Operation::kOpen, 1,
                                     platform::kAccessDenied);
      Text group, description;
      EXPECT_EQ(FindExtractGroup(context, read_buffer, "a/4", &group, &description), RunEnd{2});
      EXPECT_EQ(Group("a/5"), "A|third and longer");
    }
  }
}

TEST_F(ExtractListTest, AMissingOrUnreadableListEndsTheRun) {
  Text group, description;
  EXPECT_EQ(FindExtractGroup(context, read_buffer, "a", &group, &description), RunEnd{2});
  ExtractEntry entry;
  EXPECT_EQ(ReadExtractEntry(context, read_buffer, "G", &entry), RunEnd{2});
  const std::string line =
      "@ Couldn't read EXTRACT.LST " + dir / "EXTRACT.LST: No such file or directory\n";
  EXPECT_EQ(LogMessages(), line + line);
  WriteExtractList("A a/ d\n");
  platform::testing::InjectFault(host, platform::testing::Operation::kRead, 1,
                                 platform::kReadFault);
  EXPECT_EQ(FindExtractGroup(context, read_buffer, "a", &group, &description), RunEnd{2});
  EXPECT_TRUE(group.empty());
  // The read's reason, though the close after it failed too.
  std::size_t logged = LogMessages().size();
  platform::testing::InjectFault(host, platform::testing::Operation::kRead, 1,
                                 platform::kReadFault);
  platform::testing::InjectFault(host, platform::testing::Operation::kClose, 1,
                                 platform::kAccessDenied);
  EXPECT_EQ(FindExtractGroup(context, read_buffer, "a", &group, &description), RunEnd{2});
  EXPECT_EQ(LogMessages().substr(logged),
            "@ Couldn't read EXTRACT.LST " + dir / "EXTRACT.LST: Read fault\n");
}

}  // namespace
