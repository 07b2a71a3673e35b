// The record of archive names and the choice of a free FAQ file name.
#include "intake/faq_names.h"

#include <map>
#include <vector>

#include "common/paths.h"
#include "common/text.h"
#include "common/text_file.h"
#include "intake/text_appends.h"
#include "platform/platform.h"

namespace {

constexpr int kMostNumbers = 999;
constexpr std::size_t kBaseWidth = 8;

bool SameText(std::string_view a, std::string_view b) {
  return UpperText(a) == UpperText(b).view();
}

}  // namespace

std::string FaqNamesPath(const RunSettings& settings, std::string_view group) {
  return settings.TmpPath.str() + std::string(group) + ".NAM";
}

const FaqNameRecords::Record& FaqNameRecords::Loaded(platform::Host& host,
                                                    const std::string& path) {
  auto [at, fresh] = records_.try_emplace(path);
  if (!fresh) return at->second;
  TextReader reader(host);
  if (reader.Open(path) != platform::kNoError) return at->second;
  std::string line;
  while (reader.ReadLine(&line)) {
    std::string_view text = line;
    std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) continue;
    at->second[UpperText(text.substr(0, blank)).str()] = text.substr(blank + 1);
  }
  bool failed = reader.Error() != platform::kNoError;
  reader.Close();
  if (!failed) return at->second;
  // A record that could not be read whole knows no name (each FAQ file
  // then counts as the one that comes to it, as before the record), and
  // is read again next time.
  records_.erase(at);
  static const Record kNone;
  return kNone;
}

void FaqNameRecords::Forget(platform::Host& host, const RunSettings& settings,
                            std::string_view group) {
  std::string path = FaqNamesPath(settings, group);
  records_.erase(path);
  std::uint8_t attributes = 0;
  if (platform::GetAttributes(host, path, &attributes) == platform::kNoError) {
    platform::DeleteFile(host, path);
  }
}

void FaqNameRecords::ForgetPackedGroups(platform::Host& host, const RunSettings& settings) {
  const std::string tmp_path = settings.TmpPath.str();
  std::vector<std::string> gone;
  platform::FindSearch search(host);
  platform::FindEntry entry;
  for (platform::DosError error = search.First(tmp_path + "*.NAM", 0, &entry);
       error == platform::kNoError; error = search.Next(&entry)) {
    std::string group = entry.name.substr(0, entry.name.rfind('.'));
    if (!DirectoryExists(host, tmp_path + group)) gone.push_back(entry.name);
  }
  for (const std::string& name : gone) {
    records_.erase(tmp_path + name);
    platform::DeleteFile(host, tmp_path + name);
  }
}

std::string FaqNameRecords::RecordedArchiveName(platform::Host& host,
                                                const RunSettings& settings,
                                                std::string_view group,
                                                std::string_view file_name) {
  const Record& record = Loaded(host, FaqNamesPath(settings, group));
  auto at = record.find(UpperText(file_name).str());
  return at == record.end() ? std::string() : at->second;
}

bool FaqNameRecords::RecordArchiveName(platform::Host& host, const RunSettings& settings,
                                       std::string_view group, std::string_view file_name,
                                       std::string_view archive_name) {
  std::string path = FaqNamesPath(settings, group);
  Text archive = UpperText(archive_name);
  if (!AppendDescription(host, path, file_name, archive)) return false;
  auto at = records_.find(path);
  if (at != records_.end()) at->second[UpperText(file_name).str()] = archive.str();
  return true;
}

ShortString<12> NumberedFaqName(const ShortString<12>& mapped, int n) {
  std::string_view base = mapped.view();
  std::size_t dot = base.rfind('.');
  if (dot != std::string_view::npos) base = base.substr(0, dot);
  std::string digits = "~" + std::to_string(n);
  std::string name(base.substr(0, std::min(base.size(), kBaseWidth - digits.size())));
  return name + digits + ".FAQ";
}

FaqNameChoice ChooseFaqName(const ShortString<12>& mapped, std::string_view archive_name,
                            const FaqNameHolder& holder) {
  FaqNameChoice choice;
  for (int n = 0; n <= kMostNumbers; ++n) {
    ShortString<12> name = n == 0 ? mapped : NumberedFaqName(mapped, n);
    std::optional<std::string> held = holder(name);
    if (held && !held->empty() && !SameText(*held, archive_name)) {
      if (n == 0) choice.MappedHolder = *held;
      continue;
    }
    choice.Name = name;
    choice.Replaces = held.has_value();
    choice.Moved = n > 0;
    return choice;
  }
  // Every name taken by other FAQs: the mapped one is replaced, as it was.
  choice.Name = mapped;
  choice.Replaces = true;
  return choice;
}
