/*
 * Carries a run from the command line to its exit code. ReadFetchSwitches fills the options, and
 * RunFetch hands them to a Fetch object, whose Prepare loads configuration, passwords and state
 * before Check or FetchAll uses them. A fetching run takes the spool's lock, repairs and expires
 * the spool, works through the servers one after another, then writes the state and syncs it.
 * Problems found in Prepare go to the error output, those of a fetching run to the log.
 */
#include "tools/fetch/fetch_program.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "common/exit_codes.h"
#include "common/paths.h"
#include "common/switches.h"
#include "config/key_value_file.h"
#include "platform/platform.h"
#include "runlog/run_log.h"
#include "spool/spool_lock.h"
#include "spool/spool_writer.h"
#include "tools/fetch/fetch_config.h"
#include "tools/fetch/fetch_state.h"
#include "tools/fetch/password_file.h"
#include "tools/fetch/server_fetch.h"
#include "tools/fetch/spool_repair.h"

namespace {

// The state belongs to its configuration, which names its spool: FETCH.INI
// keeps FETCH.DAT beside it, OTHER.INI keeps OTHER.DAT.
std::string StatePath(const std::string& config_path) {
  // Without a slash find_last_of gives npos, and adding 1 wraps it to 0, the start of the name.
  std::size_t name = config_path.find_last_of('/') + 1;
  std::size_t dot = config_path.rfind('.');
  // Only a dot inside the file name, and not its first character, begins an extension:
  // "/a.b/fetch" becomes "/a.b/fetch.DAT", and "/a/.ini" becomes "/a/.ini.DAT".
  std::string base = dot != std::string::npos && dot > name ? config_path.substr(0, dot) : config_path;
  return base + ".DAT";
}
constexpr std::string_view kTalvornConfig = "TALVORN.CFG";
constexpr int kLogLevel = 3;

bool HasSeparator(std::string_view path) {
  return std::any_of(path.begin(), path.end(), platform::IsPathDelimiter);
}

// A name inside the home directory unless it is a path of its own.
std::string InHome(const std::string& home, const std::string& name) {
  if (!name.empty() && platform::IsPathDelimiter(name.front())) return name;
  return home + name;
}

void Refuse(platform::Host& host, const std::string& line) {
  platform::ErrorWriteLine(host, "talvorn-fetch: " + line);
}

// What talvorn's configuration says of the spool: FAQPATH as talvorn takes
// it, and LASTCHECK, the highest number it has read.
struct TalvornSpool {
  bool read = false;
  std::string faq_path;
  std::int64_t last_check = 0;
};

// A file that cannot be loaded is no error here: `read` stays false, the path empty and the number
// 0, and the callers decide whether they can do without.
TalvornSpool ReadTalvornConfig(platform::Host& host, const std::string& home) {
  TalvornSpool spool;
  KeyValueFile file(host);
  file.Init();
  if (!file.HasBuffer() || file.LoadFile(home + std::string(kTalvornConfig)).failed()) return spool;
  spool.read = true;
  spool.faq_path = file.ReadString("FAQPATH");
  // An empty FAQPATH stays empty, so that Prepare can tell that none was given.
  if (!spool.faq_path.empty()) AddBackslash(spool.faq_path);
  spool.last_check = file.ReadInteger("LASTCHECK");
  return spool;
}

// The servers each group is fetched from, in the order of the servers.
std::map<std::string, std::vector<const GroupConfig*>> GroupsByServer(const FetchConfig& config) {
  // The pointers lead into `config.groups`, so the configuration must outlive the map and its
  // groups must not change meanwhile. The map sorts by name; callers keep the servers' order by
  // walking `config.servers` and looking each one up.
  std::map<std::string, std::vector<const GroupConfig*>> groups;
  for (const GroupConfig& group : config.groups) {
    for (const std::string& server : group.servers) groups[server].push_back(&group);
  }
  return groups;
}

// Made for one run: Prepare fills the members that the other methods rely on, so nothing else may
// run before it has returned 0.
class Fetch {
 public:
  Fetch(platform::Host& host, const FetchOptions& options, net::Door& door)
      : host_(host), options_(options), door_(door), log_(host) {}

  int Run() {
    if (int code = Prepare()) return code;
    return options_.check ? Check() : FetchAll();
  }

 private:
  int Prepare() {
    home_ = std::string(HomeDirectory(host_, "TALVORN"));
    if (home_.empty()) {
      Refuse(host_, "the home directory ($TALVORN) is longer than the paths allowed");
      return kExitConfiguration;
    }
    // Unlike InHome, any separator makes this a path of its own: "sub/X.INI" is taken as given,
    // whereas a log named "sub/X.LOG" lands below the home directory.
    config_path_ = HasSeparator(options_.config_name) ? options_.config_name
                                                       : home_ + options_.config_name;
    std::vector<std::string> problems;
    config_ = ReadFetchConfig(host_, config_path_, &problems);
    // Every problem is shown before the run is refused, so that one run is enough to see them all.
    for (const std::string& problem : problems) Refuse(host_, problem);
    if (!problems.empty()) return kExitConfiguration;
    talvorn_ = ReadTalvornConfig(host_, home_);
    spool_ = config_.spool.empty() ? talvorn_.faq_path : InHome(home_, config_.spool);
    if (spool_.empty()) {
      Refuse(host_, config_path_ + ": no spool given, and " + home_ + std::string(kTalvornConfig) +
                        " names no FAQPATH");
      return kExitConfiguration;
    }
    AddBackslash(spool_);
    if (!DirectoryExists(host_, spool_)) {
      Refuse(host_, "the spool " + spool_ + " is no directory");
      return kExitConfiguration;
    }
    for (const ServerConfig& server : config_.servers) {
      // A server without a user needs no password file; it gets an empty password when passwords_
      // is indexed later.
      if (server.user.empty()) continue;
      std::string reason;
      std::string path = InHome(home_, server.password_file);
      if (!ReadPasswordFile(host_, path, &passwords_[server.name], &reason)) {
        Refuse(host_, "server " + server.name + ": " + reason);
        return kExitConfiguration;
      }
    }
    state_path_ = StatePath(config_path_);
    std::string problem;
    // A missing state file reads as an empty state, so a first run passes here.
    if (!ReadFetchState(host_, state_path_, &state_, &problem)) {
      Refuse(host_, problem + "; the state file cannot be used");
      return kExitConfiguration;
    }
    return 0;
  }

  // The time limit starts at this call, after any repair and expiry, and is one deadline for all
  // servers together. A null `writer` marks a checking run, which shows no progress.
  FetchRun MakeRun(spool::SpoolWriter* writer) {
    return FetchRun{host_,
                    log_,
                    door_,
                    state_,
                    writer,
                    state_path_,
                    std::chrono::steady_clock::now() + std::chrono::seconds(config_.time_limit),
                    config_.retry_pause >= 0 ? std::chrono::seconds(config_.retry_pause)
                                             : options_.retry_pause,
                    options_.batch_articles,
                    writer != nullptr && platform::ConsoleIsTerminal(host_)};
  }

  // Takes no lock and opens no log. A refused login ends the check at once; any other unfinished
  // end only turns the result into kExitIncomplete, and the next server is still tried.
  int Check() {
    platform::ConsoleWriteLine(host_, "Checking " + config_path_ + "; the spool is " + spool_ +
                                          "; nothing is written.");
    FetchRun run = MakeRun(nullptr);
    auto groups = GroupsByServer(config_);
    bool complete = true;
    for (const ServerConfig& server : config_.servers) {
      if (groups[server.name].empty()) continue;
      ServerFetch fetch(run, server, passwords_[server.name]);
      ServerEnd end = fetch.Check(groups[server.name]);
      if (end == ServerEnd::kLoginRefused) return kExitConfiguration;
      complete = complete && end == ServerEnd::kDone;
    }
    return complete ? kExitOk : kExitIncomplete;
  }

  // Needs LASTCHECK, so an unread TALVORN.CFG stops expiry rather than letting it work with 0. A
  // failure may come after some removals, hence both lines can be logged.
  void Expire() {
    if (config_.keep_days == 0) return;
    if (!talvorn_.read) {
      log_.LogLine(1, "keep_days is set, but " + home_ + std::string(kTalvornConfig) +
                          " cannot be read for talvorn's LASTCHECK: nothing expires");
      return;
    }
    ExpiryResult expiry = ExpireArticles(host_, spool_, config_.keep_days, talvorn_.last_check,
                                         platform::UnixTime(host_));
    if (!expiry.ok) log_.LogLine(1, expiry.problem);
    if (expiry.removed > 0) {
      log_.LogLine(2, "Expired " + std::to_string(expiry.removed) + " articles older than " +
                          std::to_string(config_.keep_days) + " days.");
    }
  }

  // The articles linked last and the state written after them reach the
  // disk before the run says it is done.
  bool MakeDurable() {
    platform::Failure failure = platform::SyncFileSystem(host_, spool_);
    // A second sync is needed only when the home directory is on another drive; it is made even if
    // the first one failed.
    if (!platform::SameDrive(host_, spool_, home_)) {
      failure = platform::FirstFailure(std::move(failure), platform::SyncFileSystem(host_, home_));
    }
    if (failure.failed()) {
      log_.LogLine(1, "cannot put the fetched articles on disk: " +
                          platform::FailureReason(failure));
    }
    return !failure.failed();
  }

  int FetchAll() {
    log_.OpenRunLog(InHome(home_, config_.log), kLogLevel, "talvorn-fetch");
    // The locked part is a method of its own so that each of its early returns still closes the
    // log.
    int code = FetchLocked();
    log_.WriteSeparatorLine();
    log_.CloseRunLog();
    return code;
  }

  int FetchLocked() {
    // Declared before the writer, so it is destroyed after it, when this method returns.
    spool::SpoolLock lock(host_);
    spool::SpoolLock::Result taken = lock.Take(spool_);
    if (taken == spool::SpoolLock::Result::kHeld) {
      std::string who = lock.Holder().empty() ? "another process" : "pid " + lock.Holder();
      log_.LogLine(1, "the spool " + spool_ + " is locked by " + who +
                          " (another talvorn-fetch or PARVOSET); nothing was fetched");
      return kExitLocked;
    }
    if (taken == spool::SpoolLock::Result::kFailed) {
      log_.LogLine(1, "cannot lock the spool " + spool_ + ": " +
                          platform::FailureReason(lock.failure()));
      return kExitIncomplete;
    }
    spool::SpoolWriter writer(host_, spool_);
    RepairResult repair = RepairSpool(host_, writer, state_);
    if (!repair.ok) {
      log_.LogLine(1, repair.problem);
      return kExitIncomplete;
    }
    if (repair.temporaries_removed > 0 || repair.articles_taken_in > 0) {
      log_.LogLine(2, "Repaired the spool: " + std::to_string(repair.temporaries_removed) +
                          " unfinished files removed, " + std::to_string(repair.articles_taken_in) +
                          " articles taken into the history.");
    }
    Expire();
    // With SpoolHigh 1200 and LASTCHECK 1350 the floor is 1350. A new state file starts at 0, so
    // the state alone could lie below what talvorn has already read.
    writer.SetFloor(std::max<std::int64_t>(state_.SpoolHigh(), talvorn_.last_check));
    FetchRun run = MakeRun(&writer);
    auto groups = GroupsByServer(config_);
    std::set<std::string> completed;
    bool stopped = false;
    for (const ServerConfig& server : config_.servers) {
      if (groups[server.name].empty()) continue;
      ServerFetch fetch(run, server, passwords_[server.name]);
      ServerEnd end = fetch.Fetch(groups[server.name]);
      // Gathered over all servers by group name: a group that failed on one server still counts
      // once another has completed it.
      completed.insert(fetch.Completed().begin(), fetch.Completed().end());
      log_.LogLine(2, fetch.ClosingLine());
      if (run.progress) platform::ConsoleWriteLine(host_, fetch.ClosingLine());
      if (end == ServerEnd::kLoginRefused) {
        MakeDurable();
        return kExitConfiguration;
      }
      if (end == ServerEnd::kTimeUp) {
        log_.LogLine(1, "the time limit of " + std::to_string(config_.time_limit) +
                            " seconds was reached; the rest is fetched next run");
      }
      // These two ends concern the whole run, so no further server is tried; it breaks rather than
      // returns so that the state is still written and synced. Other ends move on to the next
      // server.
      if (end == ServerEnd::kSpoolFailed || end == ServerEnd::kTimeUp) {
        stopped = true;
        break;
      }
    }
    // Written before MakeDurable, so that the sync comes after the state's last write.
    if (platform::Failure failure = WriteFetchState(host_, state_path_, state_);
        failure.failed()) {
      log_.LogLine(1, "cannot write " + state_path_ + ": " + platform::FailureReason(failure));
      stopped = true;
    }
    if (!MakeDurable()) stopped = true;
    bool complete = !stopped;
    // Judged by groups, not servers: a server that failed does not by itself make the run
    // incomplete.
    for (const GroupConfig& group : config_.groups) {
      if (completed.count(group.name) == 0) complete = false;
    }
    return complete ? kExitOk : kExitIncomplete;
  }

  platform::Host& host_;
  // Held by reference, so the caller's options must live as long as this object.
  const FetchOptions& options_;
  net::Door& door_;
  RunLog log_;
  FetchConfig config_;
  TalvornSpool talvorn_;
  std::string home_, config_path_, spool_, state_path_;
  std::map<std::string, std::string> passwords_;
  FetchState state_;
};

}  // namespace

// Unknown switches are looked for first, so `*options` is untouched when a problem is returned.
std::optional<std::string> ReadFetchSwitches(platform::Host& host, FetchOptions* options) {
  constexpr std::string_view kKeys[] = {"CHECK", "CFG="};
  std::string unknown = UnknownSwitch(host, kKeys);
  if (!unknown.empty()) {
    return "unknown parameter " + unknown + "; usage: talvorn-fetch [-Check] [-CFG=<name>]";
  }
  options->check = SwitchPresent(host, "CHECK");
  if (SwitchPresent(host, "CFG=")) {
    options->config_name = std::string(SwitchValue(host, "CFG="));
    // "-CFG=OTHER" gives "OTHER.INI", while "OTHER.CFG" keeps its own extension.
    if (options->config_name.find('.') == std::string::npos) options->config_name += ".INI";
  }
  return std::nullopt;
}

int RunFetch(platform::Host& host, const FetchOptions& options, net::Door& door) {
  Fetch fetch(host, options, door);
  return fetch.Run();
}
