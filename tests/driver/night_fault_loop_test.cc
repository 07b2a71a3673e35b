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
// The steps are shared out over several test cases that ctest runs in
// parallel.
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "driver/driver.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/file_checks.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::Operation;

constexpr int kSlices = 12;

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
using State = std::map<std::string, std::string>;

std::string Command(const std::string& program, const std::vector<std::string>& arguments) {
  return RunBuiltProgram(program, arguments).output;
}

class NightFaultLoopTest
    : public PlatformTest,
      public ::testing::WithParamInterface<std::tuple<bool, platform::DosError, int>> {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    bbs = area / "bbs/";
    home = bbs + "home/";
    WriteReferenceConfiguration();
    MakeDir(area / "night0");
    PrepareNight0();
  }

  bool DelFirst() const { return std::get<0>(GetParam()); }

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

  // Night 0, clean, kept as the start of every step (the spool apart).
  void PrepareNight0() {
    Post(kNight0);
    NightOutcome night0 = Night(0, 0, false);
    ASSERT_EQ(night0.exit_code, 0);
    fs::remove_all(bbs + "spool");
    fs::copy(bbs, area / "night0", fs::copy_options::recursive);
  }

  // The home as night 0 left it, with the articles of night 0 and 1.
  void Restore() {
    fs::remove_all(bbs);
    fs::copy(area / "night0", bbs, fs::copy_options::recursive);
    MakeDir(bbs + "spool");
    Post(kNight0);
    Post(kNight1);
  }

  struct NightOutcome {
    int exit_code = -1;
    std::string log;  // what this night added to the log
    std::vector<platform::testing::CallSeen> calls;
    std::vector<std::string> listings;
  };

  // One whole run in a child process: with `fault_at` > 0 the call of that
  // number fails with `error`; with `listing_at` > 0 that listing check.
  NightOutcome Night(int fault_at, int listing_at, bool record_calls,
                     platform::DosError error = platform::kReadFault) {
    std::string result = area / "CALLS";
    fs::remove(result);
    std::size_t log_before = ReadBytes(home + "TALVORN.LOG").size();
    NightOutcome outcome;
    int* code = &outcome.exit_code;
    EXPECT_EXIT(ChildNight(fault_at, listing_at, record_calls, error, result),
        [code](int status) {
          *code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
          return WIFEXITED(status);
        },
        "");
    outcome.log = ReadBytes(home + "TALVORN.LOG").substr(log_before);
    if (record_calls) {
      std::ifstream in(result);
      std::string kind, line;
      while (in >> kind && std::getline(in, line)) {
        line = line.empty() ? line : line.substr(1);
        if (kind == "L") {
          outcome.listings.push_back(line);
        } else {
          outcome.calls.push_back({static_cast<Operation>(std::stoi(kind)), line});
        }
      }
    }
    return outcome;
  }

  [[noreturn]] void ChildNight(int fault_at, int listing_at, bool record_calls,
                               platform::DosError error, const std::string& result) {
    platform::testing::SetEnvironment(host, {"TALVORN=" + home, "PATH=/usr/bin:/bin"});
    platform::testing::SetCommandLine(host, {});
    std::string console, errors;
    platform::testing::CaptureConsole(host, &console);
    platform::testing::CaptureErrors(host, &errors);
    calls_before = platform::testing::FaultableCalls(host);
    listings_before = platform::testing::ListingChecks(host);
    if (record_calls) {
      recording_host = &host;
      recording_file = result;
      platform::InstallExitProcedure(host, RecordCalls);
    }
    if (fault_at > 0) platform::testing::InjectFaultAt(host, fault_at, error);
    if (listing_at > 0) platform::testing::InjectFault(host, Operation::kList, listing_at, error);
    RunTalvorn(host);
  }

  static void RecordCalls() {
    std::ofstream out(recording_file);
    for (const auto& call : platform::testing::CallsSince(*recording_host, calls_before)) {
      out << static_cast<int>(call.operation) << ' ' << call.path << '\n';
    }
    for (const std::string& listing :
         platform::testing::ListingsSince(*recording_host, listings_before)) {
      out << "L " << listing << '\n';
    }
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
        std::string into = area / "unzipped";
        fs::remove_all(into);
        MakeDir(into);
        Command("unzip", {"-q", "-d", into, path});
        for (const std::string& member : Listing(into)) {
          state["out/" + name + "/" + member] = ReadBytes(into + "/" + member);
        }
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

  struct References {
    std::map<std::string, std::string> night0_tics;  // as every step starts
    State night1;                        // after a clean night 1
    State two_nights;                    // after clean nights 1 and 2
    std::map<std::string, int> night2_packed;  // groups night 2 packs after a clean night 1
    State one_night;                     // one clean night over nights 1 and 2
    std::vector<platform::testing::CallSeen> calls;
    std::vector<std::string> listings;
  };

  void MakeReferences() {
    Restore();
    for (const char* group : kGroups) {
      std::string tic = "out/" + std::string(group) + ".TIC";
      refs.night0_tics[tic] = ReadBytes(bbs + tic);
    }
    NightOutcome clean = Night(0, 0, true);
    ASSERT_EQ(clean.exit_code, 0) << clean.log;
    refs.calls = clean.calls;
    refs.listings = clean.listings;
    refs.night1 = Snapshot();
    Post(kNight2);
    NightOutcome second = Night(0, 0, false);
    ASSERT_EQ(second.exit_code, 0) << second.log;
    refs.two_nights = Snapshot();
    refs.night2_packed = PackedGroups(second.log);
    Restore();
    Post(kNight2);
    NightOutcome one = Night(0, 0, false);
    ASSERT_EQ(one.exit_code, 0) << one.log;
    refs.one_night = Snapshot();
  }

  static bool Faulted(Operation operation) {
    return operation != Operation::kRead && operation != Operation::kList;
  }

  // One step: the faulted night 1, its check, night 2 and the final check.
  void Step(int fault_at, int listing_at, platform::DosError error) {
    Restore();
    NightOutcome faulted = Night(fault_at, listing_at, false, error);
    // Told by what is on disk, as a night whose log failed says nothing: a
    // group was announced when its TIC file changed.
    std::map<std::string, bool> night1_packed;
    for (const char* group : kGroups) {
      std::string tic = "out/" + std::string(group) + ".TIC";
      night1_packed[group] = ReadBytes(bbs + tic) != refs.night0_tics[tic];
    }
    State after1 = faulted.exit_code == 0 ? Snapshot() : State();
    if (faulted.exit_code == 0 && after1 != refs.night1) {
      ADD_FAILURE() << "a fault with an effect ended with exit code 0\n" << faulted.log
                    << Difference(after1, refs.night1);
    }
    EXPECT_TRUE(faulted.exit_code == 0 || faulted.exit_code == 2 || faulted.exit_code == 3 ||
                faulted.exit_code == 4 || faulted.exit_code == 6)
        << faulted.exit_code << "\n" << faulted.log;
    Post(kNight2);
    NightOutcome second = Night(0, 0, false);
    State after2 = Snapshot();
    std::map<std::string, int> packed2 = PackedGroups(second.log);
    for (const char* group : kGroups) {
      bool packed = night1_packed[group];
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
  References refs;
  static inline platform::Host* recording_host = nullptr;
  static inline std::string recording_file;
  static inline int calls_before = 0;
  static inline int listings_before = 0;
};

TEST_P(NightFaultLoopTest, EveryFaultOfNightOneEndsAsPromised) {
  MakeReferences();
  if (HasFatalFailure()) return;
  platform::DosError error = std::get<1>(GetParam());
  int slice = std::get<2>(GetParam());
  struct Fault {
    int call;     // InjectFaultAt's number, or 0
    int listing;  // the listing check's number, or 0
    Operation operation;
    std::string path;
  };
  std::vector<Fault> faults;
  std::string last_path;
  for (std::size_t n = 0; n < refs.calls.size(); ++n) {
    if (!refs.calls[n].path.empty()) last_path = refs.calls[n].path;
    if (Faulted(refs.calls[n].operation)) {
      faults.push_back({static_cast<int>(n + 1), 0, refs.calls[n].operation, last_path});
    }
  }
  for (std::size_t n = 0; n < refs.listings.size(); ++n) {
    faults.push_back({0, static_cast<int>(n + 1), Operation::kList, refs.listings[n]});
  }
  if (slice == 0) {
    std::cout << refs.calls.size() << " calls in a night, " << faults.size()
              << " of them faulted in turn\n";
  }
  for (std::size_t i = slice; i < faults.size(); i += kSlices) {
    const Fault& fault = faults[i];
    SCOPED_TRACE((fault.call > 0 ? "call " + std::to_string(fault.call)
                                 : "listing " + std::to_string(fault.listing)) +
                 " (operation " + std::to_string(static_cast<int>(fault.operation)) + ", " +
                 fault.path + ")");
    Step(fault.call, fault.listing, error);
  }
}

std::string CaseName(
    const ::testing::TestParamInfo<std::tuple<bool, platform::DosError, int>>& info) {
  return std::string(std::get<0>(info.param) ? "DelFirst" : "KeepOld") +
         (std::get<1>(info.param) == platform::kReadFault ? "_EIO" : "_ENOSPC") + "_slice" +
         std::to_string(std::get<2>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Nights, NightFaultLoopTest,
                         ::testing::Combine(::testing::Bool(),
                                            // EIO and ENOSPC, as the platform names them
                                            ::testing::Values(platform::kReadFault,
                                                              platform::kWriteFault),
                                            ::testing::Range(0, kSlices)),
                         CaseName);

}  // namespace
