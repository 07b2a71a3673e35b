// A fault loop over two whole nights of the program, with DELFIRST and
// without: after a clean night 0 (last night's archives and TIC files), the
// night 1 run gets one EIO or one ENOSPC at one of its calls that write, open
// or close a file, or list a directory, each in turn; then a clean night 2,
// with two more articles, runs. Whatever the fault:
//   - a night 1 that ends with exit code 0 left what a clean night 1 leaves;
//   - after night 2 every FAQ is in its group's archive once and each
//     group's archive is that of the clean nights: of night 1 and night 2
//     when night 1 packed the group, else of one clean night over the
//     articles of both (nothing of a night split over two archives, nothing
//     announced twice), each announced by a TIC file with its CRC-32.
// The crash loop ends night 1 as kill -9 would at each of its calls in
// turn instead, and checks the same after night 2, with the home and the
// spool record as two clean nights leave them. The steps are shared out
// over several test cases that ctest runs in parallel.
//
// The archiver is a stand-in that does in this process what zip does, run
// by the platform in place of the child once it has made the child's
// arguments (expanding "*.*" as for the real zip); a step whose fault falls
// inside a launch runs the real zip. A setup case of the test run checks
// first that a clean night with the stand-in makes the very calls of one
// with zip and leaves the same archives, and makes the clean nights that
// every case holds its steps against (night_references.h). The archives
// are read with zlib.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "config/spool_record.h"
#include "driver/driver.h"
#include "night_references.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/fault_loop.h"
#include "support/file_checks.h"
#include "support/temp_dir.h"
#include "support/zip_archive.h"

namespace {

namespace fs = std::filesystem;
using fault_loop::Fault;
using fault_loop::Kind;
using platform::testing::Operation;

// About as many steps in each CTest case of either loop.
constexpr int kCallSlices = 12;
constexpr int kListingSlices = 6;
constexpr int kCrashSlices = 6;

// Every night syncs the file systems it wrote, which on a busy disk costs
// far more than the night: the loop's BBS lives in memory where the host
// has a tmpfs for it. What a sync leaves on the disk is the crash tests'.
std::string MemoryBacked() {
  std::error_code error;
  return fs::is_directory("/dev/shm", error) ? "/dev/shm" : "";
}

struct Posting {
  int number;
  std::string archive_name;  // "": no FAQ
};

const std::vector<Posting> kNight0 = {{1, "news/part1"}, {2, "comp/os/msdos/general"}};
// Part 1 again: it replaces the FAQ of night 0 in NEWS's archive.
const std::vector<Posting> kNight1 = {{3, "news/part2"},
                                      {4, "rec/unknown"},
                                      {5, "comp/os/msdos/tools"},
                                      {6, "comp/os/linux/intro"},
                                      {7, "news/part1"},
                                      {8, ""}};
const std::vector<Posting> kNight2 = {{9, "news/part3"}, {10, "comp/os/linux/setup"}};
const char* const kGroups[] = {"NEWS", "DOSFAQ", "LINUX"};

// What a night left on disk, as names and bytes: the home's files but the
// log, the lock and the spool record (its file identities differ from run
// to run), every file of TMPPATH, and the output directory with each
// archive as its members and each TIC file without its lines that name
// the moment or the archive's bytes.
using State = NightState;

// DELFIRST on or off, the error, and the slice of the loop's steps.
using LoopParameters = std::tuple<bool, platform::DosError, fault_loop::Slice>;

class NightFaultLoopTest : public PlatformTest,
                           public ::testing::WithParamInterface<LoopParameters> {
 protected:
  void SetUp() override {
    fault_loop::SkipDiskFlush(host);
    bbs = area / "bbs/";
    home = bbs + "home/";
    WriteReferenceConfiguration();
    MakeDir(area / "bin");
    fs::create_symlink("/usr/bin/zip", area / "bin/zip");
    // Made once: each night's child starts from this machine as it is.
    // A PATH of one entry, so that finding the archiver lists no /usr/bin
    // (a thousand names).
    platform::testing::SetEnvironment(host, {"TALVORN=" + home, "PATH=" + (area / "bin")});
    platform::testing::SetCommandLine(host, {});
    platform::testing::CaptureConsole(host, &console);
    platform::testing::CaptureErrors(host, &errors);
    if (UsesSharedReferences()) {
      shared = LoadNightReferences(SharedReferencesFile(), bbs);
    }
    PrepareNight0();
  }

  // The setup case makes them; the loops read them when they are there.
  virtual bool UsesSharedReferences() const { return true; }
  std::string SharedReferencesFile() const {
    return std::string(NIGHT_REFERENCES_DIR) + (DelFirst() ? "/DelFirst" : "/KeepOld") +
           ".references";
  }

  bool DelFirst() const { return std::get<0>(GetParam()); }
  platform::DosError Error() const { return std::get<1>(GetParam()); }
  const fault_loop::Slice& Slice() const { return std::get<2>(GetParam()); }

  void WriteReferenceConfiguration() {
    fs::remove_all(bbs);
    MakeDir(bbs);
    MakeDir(home);
    MakeDir(bbs + "spool");
    WriteBytes(home + "EXTRACT.LST",
               "NEWS news/ Introductions\r\nDOSFAQ comp/os/msdos/ DOS\r\n"
               "LINUX comp/os/linux/ Linux\r\n");
    WriteBytes(home + "FAQHEAD.TXT", "Head\r\n");
    WriteBytes(home + "TALVORN.CFG",
               "FAQPATH = \"" + bbs + "spool\";\r\nTMPPATH = \"" + bbs + "tmp\";\r\n"
               "OUTPATH = \"" + bbs + "out\";\r\nLOGFILE = \"TALVORN.LOG\";\r\nLOGLEVEL = 3;\r\n"
               "UNKNOWN = \"UNKNOWN.LST\";\r\nMAKE4DOS = TRUE;\r\nMAKEDIZ = TRUE;\r\n"
               "DOSORT = TRUE;\r\nMAKETICK = TRUE;\r\nTICKNODE = \"2:280/1\";\r\n"
               "TICKAREA = \"FAQS\";\r\nDELFIRST = " +
                   std::string(DelFirst() ? "TRUE" : "FALSE") +
                   ";\r\nOKVALUE = 0;\r\nCOMPRESS = \"zip -j -q\";\r\n");
  }

  void Post(const std::vector<Posting>& postings) {
    for (const Posting& p : postings) {
      std::string text = "Path: x\nMessage-ID: <" + std::to_string(p.number) +
                         "@spool.example>\nSubject: About " + std::to_string(p.number) + "\n";
      if (!p.archive_name.empty()) text += "Archive-name: " + p.archive_name + "\n";
      std::string body;
      for (int line = 0; line < 40; ++line) {
        body += "Line " + std::to_string(line) + " of article " + std::to_string(p.number) + ".\n";
      }
      WriteArticle(bbs + "spool/" + std::to_string(p.number), text + "\n" + body);
    }
  }

  // Night 0, clean, kept in memory as the start of every step (the spool
  // apart). Its descriptions were the sysop's of last month: each group's
  // lines in DESCRIPT.ION change when night 1 announces it, so that a night
  // that announced a group and ended before it wrote them leaves them
  // stale for night 2 to mend, where night 2 does not pack the group again.
  void PrepareNight0() {
    if (shared) {
      refs.night0 = shared->night0;
      return;
    }
    std::string extract_list = ReadBytes(home + "EXTRACT.LST");
    WriteBytes(home + "EXTRACT.LST",
               "NEWS news/ Introductions of last month\r\nDOSFAQ comp/os/msdos/ DOS of last "
               "month\r\nLINUX comp/os/linux/ Linux of last month\r\n");
    Post(kNight0);
    NightOutcome night0 = Night({});
    ASSERT_EQ(night0.exit_code, 0);
    WriteBytes(home + "EXTRACT.LST", extract_list);
    refs.night0 = ReadTree(bbs, "spool");
  }

  // The home as night 0 left it, with the articles of night 0 and 1.
  void Restore() {
    fs::remove_all(bbs);
    WriteTree(bbs, refs.night0);
    MakeDir(bbs + "spool");
    Post(kNight0);
    Post(kNight1);
  }

  struct NightOutcome {
    int exit_code = -1;
    std::string log;  // what this night added to the log
    fault_loop::Counts counts;  // the calls made from the arming on
    bool fired = false;         // the fault was armed and its call reached
    std::vector<platform::testing::CallSeen> calls;
    std::vector<std::string> listings;
    std::vector<fault_loop::Counts> launches;  // the counts as each child started
  };

  // One whole run in a child process with `fault` armed, the archiver the
  // stand-in unless `real_zip`.
  NightOutcome Night(const Fault& fault, bool real_zip = false, bool record_calls = false) {
    std::string result = area / "CALLS";
    fs::remove(result);
    std::size_t log_before = ReadBytes(home + "TALVORN.LOG").size();
    fault_loop::ChildEnd end = fault_loop::RunInChild([&]() -> std::string {
      ChildNight(fault, real_zip, record_calls, result);
    });
    NightOutcome outcome;
    outcome.exit_code = end.exited ? end.code : 1000 + end.code;
    outcome.log = ReadBytes(home + "TALVORN.LOG").substr(log_before);
    std::ifstream in(result);
    std::string kind, line;
    // A night that ended before its exit procedure ran reached its fault.
    outcome.fired = fault.kind != Kind::kNone;
    if (std::getline(in, line)) {
      outcome.counts = fault_loop::Counts::Parse(line + "\n");
      outcome.fired = fault_loop::Fired(fault, outcome.counts);
    }
    while (in >> kind && std::getline(in, line)) {
      line = line.empty() ? line : line.substr(1);
      if (kind == "L") {
        outcome.listings.push_back(line);
      } else if (kind == "Z") {
        outcome.launches.push_back(fault_loop::Counts::Parse(line + "\n"));
      } else {
        outcome.calls.push_back({static_cast<Operation>(std::stoi(kind)), line});
      }
    }
    return outcome;
  }

  [[noreturn]] void ChildNight(const Fault& fault, bool real_zip, bool record_calls,
                               const std::string& result) {
    // A working directory of a few entries, so that finding the archiver
    // lists no build tree.
    std::error_code ignored;
    fs::current_path(area.path(), ignored);
    recording_host = &host;
    recording_file = result;
    recording_calls = record_calls;
    static std::optional<fault_loop::CallCounter> counter;
    counter.emplace(host);
    recording_counter = &*counter;
    if (!real_zip) {
      platform::testing::SetChildStandIn(host, [](const std::vector<std::string>& arguments) {
        launches_seen += recording_counter->Counts().Text();
        return ZipStandInExitCode(arguments);
      });
    }
    platform::InstallExitProcedure(host, RecordCalls);
    fault_loop::Arm(host, fault);
    RunTalvorn(host);
  }

  // The counts first, then (when asked) the calls, the listings and the
  // counts at each launch.
  static void RecordCalls() {
    std::ofstream out(recording_file);
    out << recording_counter->Counts().Text();
    if (!recording_calls) return;
    fault_loop::Counts counts = recording_counter->Counts();
    int first = platform::testing::FaultableCalls(*recording_host) - counts.calls;
    // The listing checks and the listing steps are counted alike.
    int listings_first = platform::testing::ListingChecks(*recording_host) - counts.listing_steps;
    for (const auto& call : platform::testing::CallsSince(*recording_host, first)) {
      out << static_cast<int>(call.operation) << ' ' << call.path << '\n';
    }
    for (const std::string& listing :
         platform::testing::ListingsSince(*recording_host, listings_first)) {
      out << "L " << listing << '\n';
    }
    std::istringstream launches(launches_seen);
    for (std::string line; std::getline(launches, line);) out << "Z " << line << '\n';
  }

  State Snapshot() {
    State state;
    for (const std::string& name : Listing(home)) {
      if (name != "TALVORN.LOG" && name != "TALVORN.LCK" && name != "TALVORN.SPL") {
        state["home/" + name] = ReadBytes(home + name);
      }
    }
    if (fs::exists(bbs + "tmp")) {
      for (const auto& entry : fs::recursive_directory_iterator(bbs + "tmp")) {
        std::string name = "tmp/" + fs::relative(entry.path(), bbs + "tmp").string();
        state[name] = entry.is_regular_file() ? ReadBytes(entry.path()) : "<directory>";
      }
    }
    for (const std::string& name : Listing(bbs + "out")) {
      std::string path = bbs + "out/" + name;
      if (name.ends_with(".zip")) {
        std::map<std::string, std::string> members = ReadZip(path);
        if (members.empty()) state["out/" + name] = "<no zip archive>";
        for (const auto& [member, bytes] : members) state["out/" + name + "/" + member] = bytes;
      } else if (name.ends_with(".TIC")) {
        std::string kept;
        std::string text = ReadBytes(path);
        for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos;
             at = end + 2) {
          std::string line = text.substr(at, end - at);
          if (!line.starts_with("CRC ") && !line.starts_with("Size ") &&
              !line.starts_with("Path ")) {
            kept += line + "\n";
          }
        }
        state["out/" + name] = kept;
      } else {
        state["out/" + name] = ReadBytes(path);
      }
    }
    return state;
  }

  static std::map<std::string, int> PackedGroups(const std::string& log) {
    std::map<std::string, int> packed;
    for (const char* group : kGroups) {
      std::string line = "Packed " + std::string(group) + " into ";
      for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
        ++packed[group];
      }
    }
    return packed;
  }

  // The members of `group`'s archive in `state`.
  static State Archive(const State& state, const std::string& group) {
    State members;
    std::string prefix = "out/" + group + ".zip/";
    for (const auto& [name, bytes] : state) {
      if (name.starts_with(prefix)) members[name] = bytes;
    }
    return members;
  }

  // The clean nights a step is compared with: those of the setup case
  // where it made them, else this case's own.
  void MakeReferences() {
    if (shared) {
      refs = *shared;
    } else {
      MakeOwnReferences();
      if (HasFatalFailure()) return;
    }
    if (Slice().index == 0) {
      long faulted = std::count_if(refs.calls.begin(), refs.calls.end(),
                                   [](const auto& call) { return Faulted(call.operation); });
      std::cout << refs.counts.calls << " calls in a night, " << faulted << " of them faulted, and "
                << refs.counts.listing_steps << " listing steps, "
                << refs.launch_listing_steps.size() << " of them in a launch"
                << (shared ? " (the setup case's nights)\n" : "\n");
    }
  }

  // A clean night 1 with the real zip, one with the stand-in that must
  // make the very same calls and leave the same archives, and the clean
  // nights a step is compared with.
  void MakeOwnReferences() {
    Restore();
    for (const char* group : kGroups) {
      std::string tic = "out/" + std::string(group) + ".TIC";
      refs.night0_tics[tic] = ReadBytes(bbs + tic);
    }
    NightOutcome real = Night({}, true, true);
    ASSERT_EQ(real.exit_code, 0) << real.log;
    State real_night1 = Snapshot();
    Restore();
    NightOutcome clean = Night({}, false, true);
    ASSERT_EQ(clean.exit_code, 0) << clean.log;
    refs.calls = clean.calls;
    refs.counts = clean.counts;
    refs.night1 = Snapshot();
    EXPECT_EQ(clean.counts.Text(), real.counts.Text()) << "the stand-in archiver's calls differ";
    EXPECT_EQ(clean.listings, real.listings) << "the stand-in archiver's listings differ";
    EXPECT_TRUE(std::equal(clean.calls.begin(), clean.calls.end(), real.calls.begin(),
                           real.calls.end(), [](const auto& a, const auto& b) {
                             return a.operation == b.operation && a.path == b.path;
                           }))
        << "the stand-in archiver's calls differ";
    EXPECT_TRUE(refs.night1 == real_night1)
        << "the stand-in archiver left another night\n" << Difference(refs.night1, real_night1);
    ASSERT_EQ(clean.launches.size(), std::size(kGroups));
    ASSERT_EQ(static_cast<int>(clean.listings.size()), clean.counts.listing_steps);
    // A launch's listing steps are those of its "*.*", the run of checks
    // of one pattern that ends as the child starts.
    for (const fault_loop::Counts& launch : clean.launches) {
      int last = launch.listing_steps;
      ASSERT_GT(last, 0);
      for (int step = last; step >= 1 && clean.listings[step - 1] == clean.listings[last - 1];
           --step) {
        refs.launch_listing_steps.insert(step);
      }
    }
    Post(kNight2);
    NightOutcome second = Night({});
    ASSERT_EQ(second.exit_code, 0) << second.log;
    refs.two_nights = Snapshot();
    refs.two_nights_record = RecordText();
    refs.night2_packed = PackedGroups(second.log);
    Restore();
    Post(kNight2);
    NightOutcome one = Night({});
    ASSERT_EQ(one.exit_code, 0) << one.log;
    refs.one_night = Snapshot();
  }

  // Neither a read nor a listing: those a listing loop's steps cover.
  static bool Faulted(Operation operation) {
    return operation != Operation::kRead && operation != Operation::kList;
  }

  // A read, a listing, the opening of a file that is there, or a sync (a
  // process ended keeps what the kernel holds).
  static bool ChangesNothing(Operation operation) {
    return operation == Operation::kRead || operation == Operation::kList ||
           operation == Operation::kOpen || operation == Operation::kSync;
  }

  bool InALaunch(const Fault& fault) const {
    return fault.kind == Kind::kListing && refs.launch_listing_steps.contains(fault.at);
  }

  // One step: the faulted night 1, its check, night 2 and the final check;
  // whether the fault fired.
  bool Step(const Fault& fault) {
    Restore();
    NightOutcome faulted = Night(fault, InALaunch(fault));
    std::map<std::string, bool> night1_packed = AnnouncedGroups();
    State after1 = faulted.exit_code == 0 ? Snapshot() : State();
    if (faulted.exit_code == 0 && after1 != refs.night1) {
      ADD_FAILURE() << "a fault with an effect ended with exit code 0\n" << faulted.log
                    << Difference(after1, refs.night1);
    }
    EXPECT_TRUE(faulted.exit_code == 0 || faulted.exit_code == 2 || faulted.exit_code == 3 ||
                faulted.exit_code == 4 || faulted.exit_code == 6)
        << faulted.exit_code << "\n" << faulted.log;
    NightTwo(faulted, night1_packed);
    return faulted.fired;
  }

  // Told by what is on disk, as a night whose log failed (or that was
  // ended) says nothing: a group was announced when its TIC file changed,
  // or once its work directory was taken out (renamed "!GROUP.DEL"), the
  // step that commits an announcement: a night ended between that and the
  // TIC file taking its place leaves the next night to publish it.
  std::map<std::string, bool> AnnouncedGroups() {
    std::map<std::string, bool> announced;
    for (const char* group : kGroups) {
      std::string tic = "out/" + std::string(group) + ".TIC";
      announced[group] = ReadBytes(bbs + tic) != refs.night0_tics[tic] ||
                         fs::exists(bbs + "tmp/!" + std::string(group) + ".DEL");
    }
    return announced;
  }

  // Night 2, clean, after `faulted`, and what it must leave: each group's
  // archive that of two clean nights where night 1 announced the group,
  // else that of one clean night over both nights' articles.
  void NightTwo(const NightOutcome& faulted, const std::map<std::string, bool>& night1_packed) {
    Post(kNight2);
    NightOutcome second = Night({});
    State after2 = Snapshot();
    std::map<std::string, int> packed2 = PackedGroups(second.log);
    for (const char* group : kGroups) {
      bool packed = night1_packed.at(group);
      const State& reference = packed ? refs.two_nights : refs.one_night;
      if (Archive(after2, group) != Archive(reference, group)) {
        ADD_FAILURE() << group << "'s archive is not that of "
                      << (packed ? "two clean nights" : "one clean night") << "\n"
                      << faulted.log << second.log
                      << Difference(Archive(after2, group), Archive(reference, group));
      }
      int expected = packed ? refs.night2_packed[group] : 1;
      if (packed2[group] != expected) {
        ADD_FAILURE() << group << " packed " << packed2[group] << " times by night 2, not "
                      << expected << "\n" << faulted.log << second.log;
      }
      std::string tic_text = ReadBytes(bbs + "out/" + group + ".TIC");
      std::string crc = "\r\nCRC " + Crc32Of(ReadBytes(bbs + "out/" + group + ".zip")) + "\r\n";
      if (tic_text.find(crc) == std::string::npos) {
        ADD_FAILURE() << group << ".TIC does not carry its archive's CRC-32\n" << tic_text;
      }
    }
    if (second.exit_code != 0 || !Listing(bbs + "tmp").empty()) {
      ADD_FAILURE() << "night 2 ended with " << second.exit_code << ", TMPPATH holding "
                    << Listing(bbs + "tmp").size() << " entries\n" << faulted.log << second.log;
    }
    std::string descript = ReadBytes(bbs + "out/DESCRIPT.ION");
    if (descript != refs.two_nights.at("out/DESCRIPT.ION")) {
      ADD_FAILURE() << "DESCRIPT.ION:\n" << descript;
    }
    // Nothing of the program's own left beside them: no journal, no kept
    // old archive, no temporary.
    std::set<std::string> names = Listing(bbs + "out"), wanted;
    for (const auto& [name, bytes] : refs.two_nights) {
      if (name.starts_with("out/")) wanted.insert(name.substr(4, name.find('/', 4) - 4));
    }
    if (names != wanted) {
      std::string text;
      for (const std::string& name : names) text += " " + name;
      ADD_FAILURE() << "the output directory holds" << text << "\n" << faulted.log << second.log;
    }
    last_night_two = after2;
  }

  // The spool record as the next night reads it, without the file
  // identities (which differ from run to run).
  std::string RecordText() {
    SpoolRecord record = ReadSpoolRecord(host, home, "TALVORN.CFG");
    std::ostringstream text;
    text << "loaded " << record.Loaded << ", LASTCHECK " << record.LastCheck << ", held back "
         << record.HeldBack << " for " << record.HeldBackRuns << " runs;";
    for (const auto& [number, article] : record.Articles) {
      text << ' ' << number << (article.Known ? article.MessageId : "?");
    }
    return text.str();
  }

  static std::string Difference(const State& got, const State& want) {
    std::string text;
    for (const auto& [name, bytes] : got) {
      auto it = want.find(name);
      if (it == want.end()) {
        text += "  extra " + name + "\n";
      } else if (it->second != bytes) {
        text += "  differs " + name + "\n";
      }
    }
    for (const auto& [name, bytes] : want) {
      if (!got.contains(name)) text += "  missing " + name + "\n";
    }
    return text;
  }

  ScopedTempDir area{MemoryBacked()};
  std::string bbs, home;
  std::string console, errors;  // the nights' own, never read
  std::optional<NightReferences> shared;  // the setup case's, when there are any
  NightReferences refs;
  State last_night_two;  // what the last NightTwo left
  // What the child's exit procedure and stand-in need.
  static inline platform::Host* recording_host = nullptr;
  static inline std::string recording_file;
  static inline bool recording_calls = false;
  static inline fault_loop::CallCounter* recording_counter = nullptr;
  static inline std::string launches_seen;
};

// An EIO or ENOSPC at each call of night 1 that writes, opens, closes or
// names a file (its reads are left out).
TEST_P(NightFaultLoopTest, AFailureAtEveryCallButReads) {
  MakeReferences();
  if (HasFatalFailure()) return;
  fault_loop::ForEachStep(
      Slice(), Kind::kFailure, refs.counts,
      [&](const Fault& fault) {
        std::size_t at = static_cast<std::size_t>(fault.at);
        if (at <= refs.calls.size() && !Faulted(refs.calls[at - 1].operation)) return true;
        SCOPED_TRACE(at <= refs.calls.size() ? refs.calls[at - 1].path : "past the clean night");
        return Step(fault);
      },
      Error());
}

class NightListingFaultLoopTest : public NightFaultLoopTest {};

// The same error at each step of every listing of night 1, the expansion
// of the archiver's "*.*" among them.
TEST_P(NightListingFaultLoopTest, AFailureAtEveryListingStep) {
  MakeReferences();
  if (HasFatalFailure()) return;
  fault_loop::ForEachStep(Slice(), Kind::kListing, refs.counts,
                          [&](const Fault& fault) { return Step(fault); }, Error());
}

class NightCrashLoopTest : public NightFaultLoopTest {};

// Night 1 ended as kill -9 ends it, at each of its calls in turn (reads
// and listings among them), then the clean night 2. A crash leaves the
// lock file and whatever journal or work the night had begun; night 2
// must carry on from them with no hand repair, to the file area the fault
// loop expects, the home as two clean nights leave it (LASTCHECK and
// UNKNOWN.LST) and their spool record.
TEST_P(NightCrashLoopTest, AKillAtEveryCall) {
  MakeReferences();
  if (HasFatalFailure()) return;
  int tried = 0;
  fault_loop::ForEachStep(Slice(), Kind::kCrash, refs.counts, [&](const Fault& fault) {
    std::size_t at = static_cast<std::size_t>(fault.at);
    // A night ended just after a call that changes nothing on disk leaves
    // what one ended just before it leaves, and that step was tried: the
    // next night could not tell them apart.
    if (at >= 2 && at - 1 <= refs.calls.size() && ChangesNothing(refs.calls[at - 2].operation)) {
      return true;
    }
    ++tried;
    SCOPED_TRACE(at <= refs.calls.size() ? refs.calls[at - 1].path : "past the clean night");
    Restore();
    NightOutcome crashed = Night(fault);
    if (!crashed.fired) {
      // Past the night's last call: it ran whole.
      EXPECT_EQ(crashed.exit_code, 0) << crashed.log;
      EXPECT_TRUE(Snapshot() == refs.night1) << Difference(Snapshot(), refs.night1);
      return false;
    }
    EXPECT_EQ(crashed.exit_code, platform::testing::kCrashExitCode) << crashed.log;
    std::map<std::string, bool> night1_packed = AnnouncedGroups();
    NightTwo(crashed, night1_packed);
    // The backup of the settings is of the last night that stored its
    // LASTCHECK, which after a crash may be night 0.
    auto home_of = [](const State& state) {
      State files;
      for (const auto& [name, bytes] : state) {
        if (name.starts_with("home/") && name != "home/TALVORN.BAK") files[name] = bytes;
      }
      return files;
    };
    State home_left = home_of(last_night_two), home_wanted = home_of(refs.two_nights);
    EXPECT_TRUE(home_left == home_wanted)
        << "the home is not as two clean nights leave it\n" << crashed.log
        << Difference(home_left, home_wanted);
    EXPECT_EQ(RecordText(), refs.two_nights_record) << crashed.log;
    return true;
  });
  std::cout << tried << " crashes tried in this part\n";
}

// The setup case of a test run: the clean nights, checked against the
// real zip, that every case of the loops reads.
class NightReferencesTest : public NightFaultLoopTest {
 protected:
  bool UsesSharedReferences() const override { return false; }
};

TEST_P(NightReferencesTest, MadeOnceForTheLoops) {
  fs::remove(SharedReferencesFile());
  MakeReferences();
  if (HasFatalFailure() || HasNonfatalFailure()) return;
  EXPECT_TRUE(SaveNightReferences(SharedReferencesFile(), bbs, refs)) << SharedReferencesFile();
  std::optional<NightReferences> read = LoadNightReferences(SharedReferencesFile(), bbs);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->night1, refs.night1);
  EXPECT_EQ(read->one_night, refs.one_night);
  EXPECT_EQ(read->counts.Text(), refs.counts.Text());
}

std::string CrashCaseName(const ::testing::TestParamInfo<LoopParameters>& info) {
  return std::string(std::get<0>(info.param) ? "DelFirst_" : "KeepOld_") +
         fault_loop::SliceName(std::get<2>(info.param));
}

std::string CaseName(const ::testing::TestParamInfo<LoopParameters>& info) {
  return std::string(std::get<0>(info.param) ? "DelFirst" : "KeepOld") +
         (std::get<1>(info.param) == platform::kReadFault ? "_EIO_" : "_ENOSPC_") +
         fault_loop::SliceName(std::get<2>(info.param));
}

// EIO and ENOSPC, as the platform names them.
INSTANTIATE_TEST_SUITE_P(Nights, NightFaultLoopTest,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(platform::kReadFault,
                                                              platform::kWriteFault),
                                            fault_loop::Slices(kCallSlices)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Nights, NightListingFaultLoopTest,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(platform::kReadFault,
                                                              platform::kWriteFault),
                                            fault_loop::Slices(kListingSlices)),
                         CaseName);

// Made for both settings of DELFIRST.
INSTANTIATE_TEST_SUITE_P(References, NightReferencesTest,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(platform::kReadFault),
                                            ::testing::Values(fault_loop::Slice{0, 1})),
                         CrashCaseName);

// The error plays no part in a crash.
INSTANTIATE_TEST_SUITE_P(Nights, NightCrashLoopTest,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(platform::kReadFault),
                                            fault_loop::Slices(kCrashSlices)),
                         CrashCaseName);

}  // namespace
