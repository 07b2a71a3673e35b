// The deletion of -DelLogs. LOGFILE may hold wildcards, and a pattern such
// as "TALVORN.*" or "*.*" matches the configuration and the lists beside
// the logs; those are passed over.
#include "driver/log_deletion.h"

#include <string>
#include <vector>

#include "common/paths.h"
#include "common/text.h"
#include "config/save_settings.h"
#include "config/settings.h"
#include "config/spool_record.h"
#include "driver/run_lock.h"
#include "platform/platform.h"
#include "run/run_state.h"

namespace {

std::string Canonical(std::string_view path) {
  return UpperText(platform::FullPath(path)).str();
}

}  // namespace

bool IsKeptHomeFile(std::string_view path, const RunState& run, const RunSettings& settings) {
  const std::string& home = run.HomeDir;
  std::vector<std::string> kept = {
      std::string(run.CfgName.view()), std::string(BackupName(run.CfgName).view()),
      "EXTRACT.LST", "FAQHEAD.TXT", "FAQTAIL.TXT", "DOFAQS.BAT", kRunLockName,
      std::string(SpoolRecordName(run.CfgName).view()),
      std::string(SpoolRecordTemporaryName(run.CfgName).view())};
  if (!settings.Unknown.empty()) kept.emplace_back(settings.Unknown);
  std::string candidate = Canonical(path);
  for (const std::string& name : kept) {
    if (Canonical(name.starts_with(platform::kPathSeparator) ? name : home + name) == candidate) {
      return true;
    }
  }
  return false;
}

bool DeleteLogFiles(RunContext& context, std::string_view pattern) {
  platform::Host& host = context.host;
  const RunState& run = context.run;
  const RunSettings& settings = context.settings;
  std::string directory(DirectoryPart(pattern));
  std::vector<std::string> names;
  platform::FindSearch search(host);
  platform::FindEntry entry;
  for (auto result = search.First(pattern, 0, &entry); result == platform::kNoError;
       result = search.Next(&entry)) {
    if (!IsKeptHomeFile(directory + entry.name, run, settings)) names.push_back(entry.name);
  }
  for (const std::string& name : names) {
    if (platform::DeleteFile(host, directory + name) != platform::kNoError) return false;
  }
  return true;
}
