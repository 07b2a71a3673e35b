// The TIC file byte for byte: the lines in order, "Replaces" naming the
// archive itself, no CRC, Size or Replaces line without an archive, no "Pw"
// line without a password, the group's old TIC file never taken for the
// archive, and a file that appears whole or not at all. Then the file read
// as a processor reads it: every line within FSC-0087's 255 characters,
// Path and Seenby present, CRC and Size as the archive on disk gives them.
#include "packaging/tic_file.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "intake/extract_list.h"
#include "packaging/crc32/crc32.h"
#include "packaging/group_package.h"
#include "packaging_fixture.h"
#include "support/file_checks.h"

namespace {

using platform::testing::InjectFault;
using platform::testing::Operation;

const char kArchive[] = "PK\x03\x04 not quite a zip, but bytes to check";

class TicFileTest : public PackagingTest {
 protected:
  // As the packaging pass fills them in for an archive it made: its name,
  // CRC-32 and size, Replaces, and the clock's time.
  // The EXTRACT.LST entry of a group whose output directory is out/.
  ExtractEntry Entry(std::string_view description, std::string_view node, std::string_view area,
                     std::string_view password) {
    ExtractEntry entry;
    entry.Path = dir / "out/";
    entry.Description = description;
    entry.TickNode = node;
    entry.TickArea = area;
    entry.TickPw = password;
    return entry;
  }
  // A package as the archiver made it in out/.
  static GroupPackage Package(std::string_view group, std::string_view archive,
                              std::string_view crc, std::int64_t bytes) {
    GroupPackage package;
    package.group = group;
    package.archive = archive;
    package.crc = crc;
    package.bytes = bytes;
    return package;
  }
  bool Write(std::string_view password = "SECRET", std::string_view area = "FAQS") {
    ExtractEntry entry = Entry("Computer FAQs", "2:280/1027", area, password);
    TicValues tic = TicValuesFor(host, "COMP", entry);
    std::string archive = dir / ("out/" + tic.Archive.str());
    ShortString<8> crc = FileCrc32(host, archive);
    if (crc.empty()) {  // the lines of no archive, as a report shows them
      tic.Time = platform::UnixTime(host);
      return !WriteTicFile(context, dir / "out/", "COMP", tic).failed();
    }
    return !WriteTicFile(
        context, dir / "out/", "COMP",
        AnnouncedTicValues(context, entry,
                           Package("COMP", tic.Archive.view(), crc.view(),
                                   static_cast<std::int64_t>(ReadBytes(archive).size()))))
        .failed();
  }
  std::string Tic() { return ReadBytes(Out("COMP.TIC")); }
  // With an archive, "Replaces", "CRC" and "Size" are there; the clock is
  // the fixture's, 1994-06-05 10:20:42 taken as UTC.
  std::string Expected(const std::string& file, bool archive,
                       const std::string& password = "SECRET", const std::string& area = "FAQS") {
    std::string text = "Area " + area + "\r\nOrigin 2:280/1027\r\nFrom 2:280/1027\r\nFile " + file + "\r\n";
    if (archive) text += "Replaces " + file + "\r\n";
    text += "Desc Computer FAQs\r\n";
    if (archive) {
      text += "CRC " + Crc32Of(kArchive) + "\r\n";
      text += "Size " + std::to_string(sizeof kArchive - 1) + "\r\n";
    }
    text += "Created By Corvanetics Talvorn 1.0\r\n";
    text += "Path 2:280/1027 770811642 Sun Jun 05 10:20:42 1994 UTC\r\n";
    text += "Seenby 2:280/1027\r\n";
    if (!password.empty()) text += "Pw " + password + "\r\n";
    return text;
  }
};

// Each hatch of GROUP.ZIP replaces the last one, whether or not an older
// archive was still in the output directory.
TEST_F(TicFileTest, EveryPackingReplacesTheArchiveOfTheLastOne) {
  WriteBytes(Out("COMP.ZIP"), kArchive);
  Write();
  EXPECT_EQ(Tic(), Expected("COMP.ZIP", true));

  Write();
  EXPECT_EQ(Tic(), Expected("COMP.ZIP", true));
  EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"COMP.TIC", "COMP.ZIP"}));
  EXPECT_EQ(LogMessages(), "");
}

// A group of more than 8 letters: the archive is named as it is on disk,
// and its CRC is read from that file.
TEST_F(TicFileTest, ALongGroupNameNamesTheArchiveOnDisk) {
  WriteBytes(Out("DOGSBREEDS.zip"), kArchive);
  TicValues tic = TicValuesFor(host, "DOGSBREEDS", Entry("", "", "", ""));
  EXPECT_EQ(tic.Archive, "DOGSBREEDS.zip");
  ASSERT_FALSE(WriteTicFile(
      context, dir / "out/", "DOGSBREEDS",
      AnnouncedTicValues(context, Entry("Computer FAQs", "2:280/1027", "FAQS", "SECRET"),
                         Package("DOGSBREEDS", tic.Archive.view(),
                                 FileCrc32(host, Out("DOGSBREEDS.zip")).view(),
                                 sizeof kArchive - 1)))
                   .failed());
  EXPECT_EQ(ReadBytes(Out("DOGSBREEDS.TIC")), Expected("DOGSBREEDS.zip", true));
}

// "Replaces COMP.???" would be a wildcard to a processor that takes one.
TEST_F(TicFileTest, WithoutAnArchiveTheNameEndsInQuestionMarksAndNothingIsReplaced) {
  WriteBytes(Out("COMP.TIC"), "old\r\n");
  Write();
  EXPECT_EQ(Tic(), Expected("COMP.???", false));
}

TEST_F(TicFileTest, EmptyPasswordAndArea) {
  WriteBytes(Out("COMP.ZIP"), kArchive);
  Write("", "");
  EXPECT_EQ(Tic(), Expected("COMP.ZIP", true, "", ""));
  EXPECT_TRUE(Tic().starts_with("Area \r\n"));
}

// Written first or last, the old TIC file lies before the archive in the
// listing in one of the two directories, whatever order the host keeps.
TEST_F(TicFileTest, TheOldTicFileIsNeverTakenForTheArchive) {
  for (bool tic_first : {true, false}) {
    SCOPED_TRACE(tic_first ? "TIC file made first" : "archive made first");
    std::filesystem::remove_all(dir / "out");
    MakeDir(dir / "out");
    if (tic_first) WriteBytes(Out("COMP.TIC"), "old TIC file\r\n");
    WriteBytes(Out("COMP.ARJ"), kArchive);
    if (!tic_first) WriteBytes(Out("COMP.TIC"), "old TIC file\r\n");
    Write();
    EXPECT_EQ(Tic(), Expected("COMP.ARJ", true));
  }
}

TEST_F(TicFileTest, AReadOnlyTicFileStays) {
  WriteBytes(Out("COMP.ZIP"), kArchive);
  WriteBytes(Out("COMP.TIC"), "kept\r\n");
  platform::SetReadOnly(host, Out("COMP.TIC"), true);
  EXPECT_FALSE(Write());
  EXPECT_EQ(Tic(), "kept\r\n");
  EXPECT_EQ(LogMessages(), "! Couldn't create TIC file " + Out("COMP.TIC") + ": Access denied\n");
  EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"COMP.TIC", "COMP.ZIP"}));
}

// A fault at any step leaves either the new TIC file whole or the old one
// as it was, the documented line, and no temporary file.
TEST_F(TicFileTest, NoFaultLeavesPartOfATicFile) {
  WriteBytes(Out("COMP.ZIP"), kArchive);
  struct Step {
    Operation operation;
    const char* log;
  } steps[] = {
      {Operation::kCreate, "! Couldn't create TIC file "},
      {Operation::kWrite, "! Error while creating TIC file "},
      {Operation::kClose, "! Error while creating TIC file "},
      {Operation::kRename, "! Couldn't create TIC file "},
  };
  for (const Step& step : steps) {
    int failures = 0;
    for (int nth = 1; nth <= 6; ++nth) {
      SCOPED_TRACE(testing::Message() << "operation " << int(step.operation) << " call " << nth);
      WriteBytes(Out("COMP.TIC"), "old\r\n");
      RestartLog();
      InjectFault(host, step.operation, nth, platform::kWriteFault);
      bool written = Write();
      platform::testing::ResetAll(host);
      SetTimeOfDay(host, 10, 20, 42, 17);
      std::string log = LogMessages();
      EXPECT_EQ(written, Tic() != "old\r\n");
      if (Tic() == "old\r\n") {
        ++failures;
        EXPECT_TRUE(log.starts_with(std::string(step.log) + Out("COMP.TIC") + ": ")) << log;
      } else {
        EXPECT_EQ(Tic(), Expected("COMP.ZIP", true));
      }
      EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"COMP.TIC", "COMP.ZIP"}));
    }
    EXPECT_GT(failures, 0);
  }
}

// The file as a processor reads it, with the longest values the settings
// hold and the optional Sha256 line.
TEST_F(TicFileTest, AProcessorReadsEveryLineItNeeds) {
  const std::string archive = "abc";  // its SHA-256 is FIPS 180-2's first example
  WriteBytes(Out("LONGNAME.ZIP"), archive);
  context.settings.TickSha256 = true;
  std::string node = "2:280/1027." + std::string(69, '9');                  // 80 characters
  std::string description = std::string(200, 'x') + " a last " + std::string(50, 'w');  // 258
  ASSERT_FALSE(
      WriteTicFile(context, dir / "out/", "LONGNAME",
                   AnnouncedTicValues(context,
                                      Entry(description, node, std::string(80, 'A'),
                                            std::string(80, 'P')),
                                      Package("LONGNAME", "LONGNAME.ZIP",
                                              FileCrc32(host, Out("LONGNAME.ZIP")).view(),
                                              static_cast<std::int64_t>(archive.size()))))
          .failed());

  std::string bytes = ReadBytes(Out("LONGNAME.TIC"));
  ASSERT_TRUE(bytes.ends_with("\r\n"));
  std::vector<std::string> keywords;
  std::map<std::string, std::string> value;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    std::string line = bytes.substr(at, end - at);
    EXPECT_LE(line.size() + 2, 255u) << line;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    std::string keyword = line.substr(0, line.find(' '));
    keywords.push_back(keyword);
    value[keyword] = line.substr(std::min(line.size(), keyword.size() + 1));
    at = end + 2;
  }
  EXPECT_EQ(keywords, (std::vector<std::string>{"Area", "Origin", "From", "File", "Replaces",
                                                "Desc", "CRC", "Size", "Sha256", "Created",
                                                "Path", "Seenby", "Pw"}));
  EXPECT_EQ(value["File"], "LONGNAME.ZIP");
  EXPECT_EQ(value["Replaces"], "LONGNAME.ZIP");
  EXPECT_EQ(value["CRC"], Crc32Of(archive));
  EXPECT_EQ(value["Size"], std::to_string(std::filesystem::file_size(Out("LONGNAME.ZIP"))));
  EXPECT_EQ(value["Sha256"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(value["Desc"], std::string(200, 'x') + " a last");  // cut before the word that overruns
  EXPECT_EQ(value["Path"], node + " 770811642 Sun Jun 05 10:20:42 1994 UTC");
  EXPECT_EQ(value["Seenby"], node);
}

TEST(TicLinesTest, DescIsCutAtAWordBoundary) {
  struct Case {
    std::string description;
    std::size_t width;
    std::string cut;
  } cases[] = {
      {"short enough", 20, "short enough"},
      {"exactly ten", 11, "exactly ten"},
      {"two words", 8, "two"},
      {"ends at a blank here", 9, "ends at a"},
      {"many   blanks   between", 13, "many   blanks"},
      {"many   blanks   between", 12, "many"},
      {"one-overlong-word", 8, "one-over"},
      {"   leading", 5, "   le"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutAtWord(c.description, c.width), c.cut) << c.description;
  }
}

TEST(TicLinesTest, TheMaskedLinesShowOnlyHowLongThePasswordIs) {
  TicValues tic;
  tic.Archive = "COMP.ZIP";
  tic.Node = "2:280/1";
  tic.Password = "SECRET";
  std::vector<std::string> lines = MaskedTicLines(tic);
  EXPECT_EQ(lines.back(), "Pw (set, 6 characters)");
  for (const std::string& line : lines) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
  EXPECT_EQ(TicLines(tic).back(), "Pw SECRET");
  tic.Password = "";
  EXPECT_EQ(MaskedTicLines(tic), TicLines(tic));
}

}  // namespace
