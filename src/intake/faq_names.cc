// The record of archive names and the choice of a free FAQ file name.
#include "intake/faq_names.h"

#include <map>
#include <vector>

#include "common/paths.h"
#include "common/text.h"
#include "common/text_file.h"
#include "intake/text_appends.h"
#include "platform/platform.h"
#include "runlog/host_failure.h"

namespace {

// With 999 as the highest number the suffix is at most "~999", four characters, so a base of eight
// still keeps at least four of its own.
constexpr int kMostNumbers = 999;
constexpr std::size_t kBaseWidth = 8;

// Whole, not cut to a Text: archive names that differ only past their
// 255th character are two FAQs.
bool SameText(std::string_view a, std::string_view b) {
  return UpperCase(a) == UpperCase(b);
}

}  // namespace

std::string FaqNamesPath(const RunSettings& settings, std::string_view group) {
  return settings.TmpPath.str() + std::string(group) + ".NAM";
}

// The returned reference points into `records_`, so it holds only until that path is erased. The
// empty entry goes in before the file is opened: a record that cannot be opened, a missing one
// included, stays known as empty and is not tried again.
const FaqNameRecords::Record& FaqNameRecords::Loaded(platform::Host& host,
                                                    const std::string& path) {
  auto [at, fresh] = records_.try_emplace(path);
  if (!fresh) return at->second;
  TextReader reader(host);
  if (reader.Open(path) != platform::kNoError) return at->second;
  std::string line;
  while (reader.ReadLine(&line)) {
    std::string_view text = line;
    // The first blank splits the line, so the archive name may hold blanks itself. A later line
    // for the same file name overwrites the earlier one, which makes the last line count.
    std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) continue;
    at->second[UpperText(text.substr(0, blank)).str()] = text.substr(blank + 1);
  }
  // ReadLine gives false at the end and on a read error alike; this tells the two apart.
  bool failed = reader.Error() != platform::kNoError;
  reader.Close();
  if (!failed) return at->second;
  // A record that could not be read whole knows no name (each FAQ file
  // then counts as the one that comes to it, as before the record), and
  // is read again next time.
  records_.erase(at);
  // Static, because the caller gets a reference that must outlive this call.
  static const Record kNone;
  return kNone;
}

void FaqNameRecords::Forget(RunContext& context, std::string_view group) {
  platform::Host& host = context.host;
  const RunSettings& settings = context.settings;
  std::string path = FaqNamesPath(settings, group);
  records_.erase(path);
  // The list is closed before its file is deleted, and its remembered lines go with it, so the
  // next entry starts from what is on disk.
  kept_.Close(host, path);
  std::uint8_t attributes = 0;
  if (platform::GetAttributes(host, path, &attributes) == platform::kNoError) {
    platform::DeleteFile(host, path);
  }
}

bool FaqNameRecords::ForgetPackedGroups(RunContext& context, std::string* failure) {
  platform::Host& host = context.host;
  const RunSettings& settings = context.settings;
  const std::string tmp_path = settings.TmpPath.str();
  std::vector<platform::FindEntry> records;
  if (platform::Failure listed = platform::ListDirectory(host, tmp_path + "*.NAM", 0, &records);
      listed.failed()) {
    *failure = WithReason("Couldn't list", listed.path, listed);
    return false;
  }
  for (const platform::FindEntry& record : records) {
    // FOOD.NAM belongs to the directory FOOD beside it.
    std::string group = record.name.substr(0, record.name.rfind('.'));
    // A packed group's directory is gone, or holds only what others put
    // there (hidden files, subdirectories): none of the FAQs recorded.
    std::vector<platform::FindEntry> files;
    if (DirectoryExists(host, tmp_path + group)) {
      platform::Failure listed =
          platform::ListDirectory(host, tmp_path + group + platform::kPathSeparator + "*.*", 0,
                                  &files);
      if (listed.failed()) {
        *failure = WithReason("Couldn't list", listed.path, listed);
        return false;
      }
    }
    // A directory that does not exist leaves `files` empty too, so both cases reach the deletion
    // below.
    if (!files.empty()) continue;
    records_.erase(tmp_path + record.name);
    kept_.Close(host, tmp_path + record.name);
    if (platform::Failure deleted = platform::DeleteFile(host, tmp_path + record.name);
        deleted.failed()) {
      *failure = WithReason("Couldn't delete", deleted.path, deleted);
      return false;
    }
  }
  return true;
}

std::string FaqNameRecords::RecordedArchiveName(RunContext& context, std::string_view group,
                                                std::string_view file_name) {
  const Record& record = Loaded(context.host, FaqNamesPath(context.settings, group));
  auto at = record.find(UpperText(file_name).str());
  // Empty stands for "not recorded", which ChooseFaqName takes as a name it may replace.
  return at == record.end() ? std::string() : at->second;
}

platform::Failure FaqNameRecords::RecordArchiveName(RunContext& context, std::string_view group,
                                                    std::string_view file_name,
                                                    std::string_view archive_name) {
  std::string path = FaqNamesPath(context.settings, group);
  std::string archive = UpperCase(archive_name);
  // The line is written first, so a failed write leaves the loaded record without a name the file
  // lacks.
  if (platform::Failure failure = kept_.Add(context.host, path, file_name, archive);
      failure.failed()) {
    return failure;
  }
  auto at = records_.find(path);
  // Only a record already loaded is updated. Making an entry here would pass for a loaded one, and
  // Loaded would then never read the older lines from disk.
  if (at != records_.end()) at->second[UpperText(file_name).str()] = archive;
  return {};
}

ShortString<12> NumberedFaqName(const ShortString<12>& mapped, int n) {
  std::string_view base = mapped.view();
  std::size_t dot = base.rfind('.');
  if (dot != std::string_view::npos) base = base.substr(0, dot);
  std::string digits = "~" + std::to_string(n);
  // For MESCHE.FAQ and 10 the digits are "~10", which leaves 8 - 3 = 5 characters: MESCH~10.FAQ,
  // exactly the 12 that fit. A shorter base such as FAQ is kept whole.
  std::string name(base.substr(0, std::min(base.size(), kBaseWidth - digits.size())));
  return name + digits + ".FAQ";
}

// Say FAQ.FAQ holds food/chocolate/faq and games/videoarcade/faq comes in. At 0 the mapped name is
// held by another FAQ, so MappedHolder is set; at 1 FAQ~1.FAQ is free and is chosen, with Moved
// true and Replaces false. When the same FAQ comes again, FAQ~1.FAQ holds its own archive name and
// Replaces is true.
FaqNameChoice ChooseFaqName(const ShortString<12>& mapped, std::string_view archive_name,
                            const FaqNameHolder& holder) {
  FaqNameChoice choice;
  for (int n = 0; n <= kMostNumbers; ++n) {
    ShortString<12> name = n == 0 ? mapped : NumberedFaqName(mapped, n);
    std::optional<std::string> held = holder(name);
    // Only a known, different archive name blocks a file name. A free name, an unknown holder and
    // the same archive name in other case all end the search.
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
  // Moved stays false here although MappedHolder is set, so MappedHolder alone tells that another
  // FAQ is being replaced.
  choice.Replaces = true;
  return choice;
}
