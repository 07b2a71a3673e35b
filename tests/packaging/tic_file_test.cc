// The TIC file byte for byte: the lines in order, "Replaces" after an older
// archive, no CRC line without an archive, no "Pw" line without a password,
// the group's old TIC file never taken for the archive, and a file that
// appears whole or not at all.
#include "packaging/tic_file.h"

#include <zlib.h>

#include <cstdio>
#include <string>

#include "packaging/group_package.h"
#include "packaging_fixture.h"

namespace {

using platform::testing::InjectFault;
using platform::testing::Operation;

std::string IndependentCrc(const std::string& bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lX", crc);
  return hex;
}

const char kArchive[] = "PK\x03\x04 not quite a zip, but bytes to check";

class TicFileTest : public PackagingTest {
 protected:
  void SetUp() override {
    PackagingTest::SetUp();
    OldArchiveFound = false;
  }
  void Write(std::string_view password = "SECRET", std::string_view area = "FAQS") {
    WriteTicFile(dir / "out/", "COMP", "Computer FAQs", "2:280/1027", area, password);
  }
  std::string Tic() { return ReadBytes(Out("COMP.TIC")); }
  std::string Expected(const std::string& file, bool replaces, bool crc,
                       const std::string& password = "SECRET", const std::string& area = "FAQS") {
    std::string text = "Area " + area + "\r\nOrigin 2:280/1027\r\nFrom 2:280/1027\r\nFile " + file + "\r\n";
    if (replaces) text += "Replaces " + file + "\r\n";
    text += "Desc Computer FAQs\r\n";
    if (crc) text += "CRC " + IndependentCrc(kArchive) + "\r\n";
    text += "Created By Corvanetics Talvorn 1.0\r\n";
    if (!password.empty()) text += "Pw " + password + "\r\n";
    return text;
  }
};

TEST_F(TicFileTest, FirstPackingThenTheNextWithReplaces) {
  WriteBytes(Out("COMP.ZIP"), kArchive);
  Write();
  EXPECT_EQ(Tic(), Expected("COMP.ZIP", false, true));

  OldArchiveFound = true;
  Write();
  EXPECT_EQ(Tic(), Expected("COMP.ZIP", true, true));
  EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"COMP.TIC", "COMP.ZIP"}));
  EXPECT_EQ(LogText(), "");
}

// A group of more than 8 letters: the archive is named as it is on disk,
// and its CRC is read from that file.
TEST_F(TicFileTest, ALongGroupNameNamesTheArchiveOnDisk) {
  WriteBytes(Out("DOGSBREEDS.zip"), kArchive);
  WriteTicFile(dir / "out/", "DOGSBREEDS", "Computer FAQs", "2:280/1027", "FAQS", "SECRET");
  EXPECT_EQ(ReadBytes(Out("DOGSBREEDS.TIC")), Expected("DOGSBREEDS.zip", false, true));
}

TEST_F(TicFileTest, WithoutAnArchiveTheNameEndsInQuestionMarksAndNoCrc) {
  OldArchiveFound = true;  // only the old TIC file was there
  WriteBytes(Out("COMP.TIC"), "old\r\n");
  Write();
  EXPECT_EQ(Tic(), Expected("COMP.???", true, false));
}

TEST_F(TicFileTest, EmptyPasswordAndArea) {
  WriteBytes(Out("COMP.ZIP"), kArchive);
  Write("", "");
  EXPECT_EQ(Tic(), Expected("COMP.ZIP", false, true, "", ""));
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
    EXPECT_EQ(Tic(), Expected("COMP.ARJ", false, true));
  }
}

TEST_F(TicFileTest, AReadOnlyTicFileStays) {
  WriteBytes(Out("COMP.ZIP"), kArchive);
  WriteBytes(Out("COMP.TIC"), "kept\r\n");
  platform::SetReadOnly(Out("COMP.TIC"), true);
  Write();
  EXPECT_EQ(Tic(), "kept\r\n");
  EXPECT_EQ(LogText(), "! Couldn't create TIC file!\n");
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
      {Operation::kCreate, "! Couldn't create TIC file!\n"},
      {Operation::kWrite, "! Error while creating TIC file!\n"},
      {Operation::kClose, "! Error while creating TIC file!\n"},
      {Operation::kRename, "! Couldn't create TIC file!\n"},
  };
  for (const Step& step : steps) {
    int failures = 0;
    for (int nth = 1; nth <= 6; ++nth) {
      SCOPED_TRACE(testing::Message() << "operation " << int(step.operation) << " call " << nth);
      WriteBytes(Out("COMP.TIC"), "old\r\n");
      RestartLog();
      InjectFault(step.operation, nth, platform::kWriteFault);
      Write();
      platform::testing::ResetAll();
      std::string log = LogText();
      if (Tic() == "old\r\n") {
        ++failures;
        EXPECT_EQ(log, step.log);
      } else {
        EXPECT_EQ(Tic(), Expected("COMP.ZIP", false, true));
      }
      EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"COMP.TIC", "COMP.ZIP"}));
    }
    EXPECT_GT(failures, 0);
  }
}

}  // namespace
