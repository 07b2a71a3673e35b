// Whole runs of the three companion tools: Trevalin's step trace, PARVOSET's
// moves and numbering, DEXTAL's listing, byte for byte with their CR LF.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/platform.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const std::string kTrevalinBanner =
    "Talvorn/Trevalin utility - shows the FAQ file name made from an archive name.\r\n\r\n";
const std::string kParvosetBanner =
    "Talvorn/PARVOSET utility. Moves message files on, continuing the numbering.\r\n\r\n";
const std::string kDextalBanner =
    "Talvorn/DEXTAL utility - lists the CRC-32 of files as TIC files carry it.\r\n\r\n";
const std::string kDextalHeading = "Filename        CRC32\r\n" + std::string(12, '\xCD') +
                                   "    " + std::string(8, '\xCD') + "\r\n";

ProgramRun RunTool(const std::string& tool, const Strings& arguments,
               const std::string& directory = "") {
  return RunBuiltProgram(BuiltProgram(tool), arguments, directory);
}

std::string Lines(const Strings& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// "FAQ" followed by the second and the hundredths: 2 to 4 digits.
bool IsTimeName(const std::string& name) {
  if (name.size() < 5 || name.size() > 7 || name.compare(0, 3, "FAQ") != 0) return false;
  return name.find_first_not_of("0123456789", 3) == std::string::npos;
}

std::set<std::string> EntriesOf(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// ---------------------------------------------------------------- Trevalin

TEST(TrevalinRunTest, ShowsEveryStepOfALongName) {
  ProgramRun run = RunTool("trevalin", {"rec.games.chess-faq"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, kTrevalinBanner + Lines({
                                              "ArchiveName: \"rec.games.chess-faq\"",
                                              "     Step 1: \"REC.GAMES.CHESS-FAQ\"",
                                              "     Step 2: \"REC_GAMES_CHESS-FAQ\"",
                                              "     Step 3: \"REC_GAMES_CHESS\"",
                                              "     Step 4: \"RECGAMESCHESS\"",
                                              "     Step 5: \"MESCHESS\"",
                                              "   Filename: \"MESCHESS\"",
                                          }));
}

// The name shown is the one the run files under (JPEG-FAQ.FAQ).
TEST(TrevalinRunTest, ShortNameShowsTwoStepsAndKeepsTheHyphenAsTheRunDoes) {
  EXPECT_EQ(RunTool("trevalin", {"jpeg-faq"}).output,
            kTrevalinBanner + Lines({"ArchiveName: \"jpeg-faq\"", "     Step 1: \"JPEG-FAQ\"",
                                     "     Step 2: \"JPEG-FAQ\"", "   Filename: \"JPEG-FAQ\""}));
  const std::string expected = kTrevalinBanner + Lines({
                                                     "ArchiveName: \"comp/os-2\"",
                                                     "     Step 1: \"OS-2\"",
                                                     "     Step 2: \"OS-2\"",
                                                     "   Filename: \"OS-2\"",
                                                 });
  EXPECT_EQ(RunTool("trevalin", {"comp/os-2"}).output, expected);
  EXPECT_EQ(RunTool("trevalin", {"comp/os-2", "more", "words"}).output, expected)
      << "only the first argument counts";
}

TEST(TrevalinRunTest, RejectedNamesGetATimeName) {
  struct Row {
    const char* argument;
    const char* after_steps;
  };
  for (const Row& row : {Row{"con", "CON"}, Row{"a/b/", ""}}) {
    SCOPED_TRACE(row.argument);
    ProgramRun run = RunTool("trevalin", {row.argument});
    EXPECT_EQ(run.exit_code, 0);
    std::string quoted = std::string("\"") + row.after_steps + "\"";
    std::string head = kTrevalinBanner + Lines({
                                             std::string("ArchiveName: \"") + row.argument + "\"",
                                             "     Step 1: " + quoted,
                                             "     Step 2: " + quoted,
                                             "     Unacceptable name. Creating unique name.",
                                         });
    ASSERT_EQ(run.output.substr(0, head.size()), head);
    std::string last = run.output.substr(head.size());
    const std::string label = "   Filename: \"";
    ASSERT_EQ(last.substr(0, label.size()), label);
    ASSERT_GE(last.size(), label.size() + 3);
    EXPECT_EQ(last.substr(last.size() - 3), "\"\r\n");
    EXPECT_TRUE(IsTimeName(last.substr(label.size(), last.size() - label.size() - 3))) << last;
  }
}

TEST(TrevalinRunTest, NoArgumentShowsUsage) {
  ProgramRun run = RunTool("trevalin", {});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, kTrevalinBanner + "Usage: Trevalin <ArchiveName>\r\n");
}

// ---------------------------------------------------------------- PARVOSET

// One progress text: the old name padded to 12, " -> ", the new number.
struct Move {
  std::string name, number;
};

// The progress texts between "Highest: " and the end, each ended by a lone
// CR; `rest` gets what follows the last of them.
std::vector<Move> ProgressOf(const std::string& output, std::string* rest) {
  std::size_t at = output.find("Highest: ");
  at = output.find("\r\n", at) + 2;
  std::vector<Move> moves;
  for (std::size_t cr = output.find('\r', at); cr != std::string::npos && output[cr + 1] != '\n';
       cr = output.find('\r', at)) {
    std::string text = output.substr(at, cr - at);
    std::size_t arrow = text.find(" -> ");
    std::string name = text.substr(0, arrow);
    name.erase(name.find_last_not_of(' ') + 1);
    std::string padded = name;
    if (padded.size() < 12) padded.resize(12, ' ');
    EXPECT_EQ(text.substr(0, arrow), padded) << "name padded to 12";
    moves.push_back({name, text.substr(arrow + 4)});
    at = cr + 1;
  }
  *rest = output.substr(at);
  return moves;
}

class ParvosetRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    from = dir / "FROM/";
    to = dir / "TO/";
    MakeDir(from);
    MakeDir(to);
  }
  std::string Head(const std::string& from_path, const std::string& to_path) {
    return kParvosetBanner + Lines({"From: " + from_path, "To:   " + to_path});
  }
  // Runs on FROM and TO and checks each move against the files' contents.
  std::vector<Move> MoveAll(const std::map<std::string, std::string>& files,
                            const std::string& highest) {
    for (const auto& [name, bytes] : files) WriteBytes(from + name, bytes);
    ProgramRun run = RunTool("parvoset", {from, to});
    EXPECT_EQ(run.exit_code, 0);
    std::string head = Head(from, to) + "Highest: " + highest + "\r\n";
    EXPECT_EQ(run.output.substr(0, head.size()), head);
    std::string rest;
    std::vector<Move> moves = ProgressOf(run.output, &rest);
    EXPECT_EQ(rest, "\r\nReady..\r\n");
    for (const Move& move : moves) {
      EXPECT_EQ(ReadBytes(to + move.number), files.at(move.name)) << move.name;
    }
    return moves;
  }
  platform::Host host;
  ScopedTempDir dir;
  std::string from, to;
};

TEST_F(ParvosetRunTest, NoArgumentShowsUsage) {
  ProgramRun run = RunTool("parvoset", {});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, kParvosetBanner + "PARVOSET <FromPath> <ToPath>\r\n");
}

TEST_F(ParvosetRunTest, ContinuesAboveTheHighestNumberName) {
  for (const char* name : {"17", "0042", "README", "99.TXT"}) WriteBytes(to + name, "old");
  std::vector<Move> moves =
      MoveAll({{"A", "a"}, {"B.TXT", "b"}, {".hidden", "h"}, {"LONGNAME.TXT", "long"}}, "42");
  ASSERT_EQ(moves.size(), 4u);
  for (std::size_t i = 0; i < moves.size(); ++i) {
    EXPECT_EQ(moves[i].number, std::to_string(43 + i)) << "numbered in directory order";
  }
  EXPECT_EQ(EntriesOf(from), std::set<std::string>{});
  EXPECT_EQ(EntriesOf(to), (std::set<std::string>{"17", "0042", "README", "99.TXT", "43",
                                                   "44", "45", "46"}));
}

TEST_F(ParvosetRunTest, EmptyTargetStartsAtOneAndSubdirectoriesStay) {
  MakeDir(from + "SUB");
  WriteBytes(from + "SUB/INSIDE", "x");
  std::vector<Move> moves = MoveAll({{"ONE", "1"}, {"TWO", "2"}, {"THREE", "3"}}, "0");
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(EntriesOf(to), (std::set<std::string>{"1", "2", "3"}));
  EXPECT_EQ(EntriesOf(from), std::set<std::string>{"SUB"});
  EXPECT_EQ(ReadBytes(from + "SUB/INSIDE"), "x");
}

TEST_F(ParvosetRunTest, DirectoriesWithNumberNamesCount) {
  MakeDir(to + "50");
  WriteBytes(to + "7", "");
  std::vector<Move> moves = MoveAll({{"X", "x"}}, "50");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].number, "51");
}

TEST_F(ParvosetRunTest, NothingToMoveEndsWithAnEmptyLine) {
  ProgramRun run = RunTool("parvoset", {dir / "MISSING", to});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, Head(dir / "MISSING/", to) + Lines({"Highest: 0", "", "Ready.."}));
}

TEST_F(ParvosetRunTest, RelativeAndLowerCasePathsExpandToTheSameFullPath) {
  WriteBytes(from + "MSG", "m");
  // From inside TO: the one-parameter form moves into the current directory.
  ProgramRun run = RunTool("parvoset", {"../from"}, to);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, Head(from, to) + Lines({"Highest: 0"}) + "MSG          -> 1\r" +
                            Lines({"", "Ready.."}));
  WriteBytes(from + "NEXT", "n");
  run = RunTool("parvoset", {"from", "./to/../TO"}, dir.path());
  EXPECT_EQ(run.output, Head(from, to) + Lines({"Highest: 1"}) + "NEXT         -> 2\r" +
                            Lines({"", "Ready.."}));
  EXPECT_EQ(ReadBytes(to + "2"), "n");
}

TEST_F(ParvosetRunTest, SameDirectoryRenumbersEveryFileOnce) {
  for (const char* name : {"5", "9", "X"}) WriteBytes(from + name, name);
  ProgramRun run = RunTool("parvoset", {from, from});
  EXPECT_EQ(run.exit_code, 0);
  std::string rest;
  std::vector<Move> moves = ProgressOf(run.output, &rest);
  EXPECT_NE(run.output.find("Highest: 9\r\n"), std::string::npos);
  EXPECT_EQ(moves.size(), 3u);
  EXPECT_EQ(EntriesOf(from), (std::set<std::string>{"10", "11", "12"}));
  for (const Move& move : moves) EXPECT_EQ(ReadBytes(from + move.number), move.name);
}

TEST_F(ParvosetRunTest, PathsOnDifferentDrivesAreRefused) {
  std::string other;
  for (const char* candidate : {"/dev/shm", "/run", "/dev", "/proc"}) {
    if (fs::is_directory(candidate) && !platform::SameDrive(host, candidate, to)) {
      other = candidate;
      break;
    }
  }
  if (other.empty()) GTEST_SKIP() << "no second file system to test with";
  WriteBytes(from + "STAYS", "s");
  ProgramRun run = RunTool("parvoset", {from, other});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output,
            Head(from, other + "/") +
                Lines({"PARVOSET ERROR: The two paths should be on the same drive."}));
  EXPECT_EQ(EntriesOf(from), std::set<std::string>{"STAYS"});
}

TEST_F(ParvosetRunTest, MissingTargetFailsTheFirstRenameWithError3) {
  WriteBytes(from + "ONLY", "o");
  std::string missing = dir / "NOWHERE/";
  ProgramRun run = RunTool("parvoset", {from, missing});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, Head(from, missing) + Lines({
                                                  "Highest: 0",
                                                  "I/O error renaming files: 3. Aborting...",
                                                  "From: " + from + "ONLY",
                                                  "To:   " + missing + "1",
                                              }));
  EXPECT_EQ(EntriesOf(from), std::set<std::string>{"ONLY"});
}

// DOS renames a read-only file, so it is moved like the others and stays
// read-only.
TEST_F(ParvosetRunTest, ReadOnlyFileIsMovedAndStaysReadOnly) {
  for (const char* name : {"A", "B", "C", "D"}) WriteBytes(from + name, name);
  ASSERT_EQ(platform::SetReadOnly(host, from + "C", true), platform::kNoError);
  ProgramRun run = RunTool("parvoset", {from, to});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::string rest;
  std::vector<Move> moves = ProgressOf(run.output, &rest);
  ASSERT_EQ(moves.size(), 4u);
  for (const Move& move : moves) {
    EXPECT_EQ(ReadBytes(to + move.number), move.name);
    std::uint8_t attributes = 0;
    ASSERT_EQ(platform::GetAttributes(host, to + move.number, &attributes), platform::kNoError);
    EXPECT_EQ((attributes & platform::kAttrReadOnly) != 0, move.name == "C") << move.name;
  }
  EXPECT_TRUE(EntriesOf(from).empty());
}

TEST_F(ParvosetRunTest, OverlongFullPathIsRefusedBeforeAnythingMoves) {
  std::string deep = dir / std::string(80 - dir.path().size(), 'D');
  MakeDir(deep);
  WriteBytes(deep + "/FILE", "f");
  ProgramRun run = RunTool("parvoset", {deep, to});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output,
            kParvosetBanner +
                Lines({"PARVOSET ERROR: The full path is longer than 79 characters: " + deep + "/"}));
  EXPECT_EQ(EntriesOf(deep), std::set<std::string>{"FILE"});
}

// ---------------------------------------------------------------- DEXTAL

class DextalRunTest : public ::testing::Test {
 protected:
  // The listing after the heading, one entry a line, in sorted order.
  Strings ListingOf(const ProgramRun& run) {
    EXPECT_EQ(run.exit_code, 0);
    std::string head = kDextalBanner + kDextalHeading;
    EXPECT_EQ(run.output.substr(0, head.size()), head);
    Strings lines;
    std::string rest = run.output.substr(std::min(head.size(), run.output.size()));
    for (std::size_t end = rest.find("\r\n"); end != std::string::npos; end = rest.find("\r\n")) {
      lines.push_back(rest.substr(0, end));
      rest.erase(0, end + 2);
    }
    EXPECT_EQ(rest, "") << "every line ends with CR LF";
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  platform::Host host;
  ScopedTempDir dir;
};

TEST_F(DextalRunTest, NoArgumentShowsSyntax) {
  ProgramRun run = RunTool("dextal", {});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, kDextalBanner + "Syntax: DEXTAL <FileSpec>\r\n");
}

TEST_F(DextalRunTest, ListsEveryFileWithItsChecksum) {
  WriteBytes(dir / "CHECK", "123456789");
  WriteBytes(dir / "LONGNAME.TXT", "abc");
  WriteBytes(dir / "EMPTY", "");
  WriteBytes(dir / ".hidden", "abc");
  WriteBytes(dir / "LOCKED", "123456789");
  ASSERT_EQ(platform::SetReadOnly(host, dir / "LOCKED", true), platform::kNoError);
  fs::create_symlink(dir / "GONE", dir / "BROKEN");  // a link to nothing is nothing
  // Neither would ever end: they are no files to DOS.
  ASSERT_EQ(::mkfifo((dir / "PIPE").c_str(), 0666), 0);
  fs::create_symlink("/dev/zero", dir / "ZEROES");
  MakeDir(dir / "SUBDIR");
  EXPECT_EQ(ListingOf(RunTool("dextal", {dir / "*.*"})), (Strings{
                                                         ".hidden      .. 352441C2",
                                                         "CHECK        .. CBF43926",
                                                         "EMPTY        .. 00000000",
                                                         "LOCKED       .. CBF43926",
                                                         "LONGNAME.TXT .. 352441C2",
                                                     }));
}

TEST_F(DextalRunTest, RelativeSpecificationAndCaseBlindMatch) {
  WriteBytes(dir / "Check.Dat", "abc");
  WriteBytes(dir / "OTHER", "abc");
  EXPECT_EQ(ListingOf(RunTool("dextal", {"check.*"}, dir.path())),
            Strings{"Check.Dat    .. 352441C2"});
}

TEST_F(DextalRunTest, ExtensionIsCutToThreeLetters) {
  WriteBytes(dir / "A.TEX", "abc");
  WriteBytes(dir / "B.TEXT", "abc");
  EXPECT_EQ(ListingOf(RunTool("dextal", {dir / "*.TEXT"})), Strings{"A.TEX        .. 352441C2"});
}

TEST_F(DextalRunTest, NoMatchOrADirectoryGivesTheHeadingOnly) {
  MakeDir(dir / "SUBDIR");
  WriteBytes(dir / "FILE", "x");
  for (const std::string& spec : {dir / "NOPE*.XYZ", dir / "SUBDIR", dir / "MISSING/*.*"}) {
    SCOPED_TRACE(spec);
    ProgramRun run = RunTool("dextal", {spec});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, kDextalBanner + kDextalHeading);
  }
}

}  // namespace
