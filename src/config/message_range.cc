// The message range: one directory listing, one comparison per name.
#include "config/message_range.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "common/text.h"
#include "config/spool_record.h"
#include "platform/platform.h"
#include "runlog/run_log.h"

namespace {

// What the spool holds is not known: nothing of it is read, and LASTCHECK
// is written back as it was, never lowered to what a part listing saw.
void GiveUpTheSpool(const ListedNumbers& listed,
                    const RunSettings& settings, RunState& run, RunLog& log) {
  const platform::Failure& failure = listed.Failure;
  std::string reason = failure.host_errno != 0 ? platform::FailureReason(failure)
                                               : "DOS error " + std::to_string(failure.error);
  log.LogLine(1, "Couldn't list FAQPATH " + settings.FaqPath + ": " + reason +
                     "; no message is read this run.");
  run.SpoolUnlisted = true;
  run.Incomplete = true;
  // What the last run held back is still to be filed: no group is packed.
  run.HoldsBack = true;
  run.FirstMessage = 2147483647;
  run.LastMessage = settings.LastCheck;
  run.SparseRange = true;  // with no number listed: nothing is walked
  run.ListedMessages.clear();
}

}  // namespace

MessageRange ScanMessageNumbers(platform::Host& host, std::string_view faq_path) {
  ListedNumbers listed;
  return ScanMessageNumbers(host, faq_path, &listed);
}

MessageRange ScanMessageNumbers(platform::Host& host, std::string_view faq_path,
                                ListedNumbers* listed) {
  constexpr std::size_t kAlwaysKept = 16384;
  std::vector<MessageNumber>& numbers = listed->Numbers;
  numbers.clear();
  listed->Present.Clear();
  listed->Complete = true;
  MessageRange range;
  std::string pattern(faq_path);
  pattern += "*.";
  listed->Failed = false;
  platform::FindSearch search(host);
  platform::FindEntry entry;
  platform::Failure result = search.First(pattern, platform::kAttrAny, &entry);
  for (; result == platform::kNoError; result = search.Next(&entry)) {
    MessageNumber n = TextToInt(entry.name);
    // "0102" counts for the range but is not the file the loop opens as 102.
    bool opened_by_number = IntToText(n) == std::string_view(entry.name);
    // A directory under a number's name is no message, but the loop must
    // still meet it: it may stand where an article is being put.
    if (opened_by_number) listed->Present.Add(n);
    if (entry.attributes & platform::kAttrDirectory) continue;
    if (n < range.First) range.First = n;
    if (n > range.Last) range.Last = n;
    if (!listed->Complete || !opened_by_number) continue;
    numbers.push_back(n);
    if (numbers.size() > kAlwaysKept && !IsSparseRange(range.First, range.Last, numbers.size())) {
      listed->Complete = false;
      std::vector<MessageNumber>().swap(numbers);
    }
  }
  if (result != platform::kNoMoreFiles) {
    listed->Failed = true;
    listed->Failure = std::move(result);
    listed->Present.Clear();
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return range;
}

bool IsSparseRange(MessageNumber first, MessageNumber last, std::size_t listed) {
  // Trying a missing number costs far less than reading a message, so the
  // loop is kept unless most of the range is missing.
  constexpr std::int64_t kSparseFactor = 4;
  std::int64_t numbers = std::int64_t(last) - std::int64_t(first) + 1;
  return numbers > kSparseFactor * static_cast<std::int64_t>(listed);
}

std::vector<MessageNumber> ListedInRange(const std::vector<MessageNumber>& listed,
                                         MessageNumber first, MessageNumber last) {
  auto begin = std::lower_bound(listed.begin(), listed.end(), first);
  auto end = std::upper_bound(begin, listed.end(), last);
  return std::vector<MessageNumber>(begin, end);
}

MessageRange RangeAfterLastCheck(MessageRange present, MessageNumber last_check,
                                 bool rescan) {
  MessageRange range = present;
  if (!rescan && range.First <= last_check) {
    range.First = last_check == std::numeric_limits<MessageNumber>::max()
                      ? last_check
                      : last_check + 1;
  }
  return range;
}

namespace {

// The highest number at or below `last_check` that the listing shows, or
// 0 when it shows none.
MessageNumber HighestListedUpTo(const std::vector<MessageNumber>& numbers,
                                MessageNumber last_check) {
  auto after = std::upper_bound(numbers.begin(), numbers.end(), last_check);
  return after == numbers.begin() ? 0 : *(after - 1);
}

// A spool too large for its numbers to be kept: the highest article at
// or below `last_check`, looked for number by number (a dense spool has
// one close by); 0 when none is found near.
MessageNumber HighestPresentUpTo(platform::Host& host, std::string_view faq_path,
                                 MessageRange present, MessageNumber last_check) {
  constexpr int kTries = 1000;
  std::int64_t n = std::min<std::int64_t>(present.Last, last_check);
  for (int tries = 0; tries < kTries && n >= present.First && n > 0; ++tries, --n) {
    std::string path = std::string(faq_path) + IntToText(static_cast<MessageNumber>(n)).str();
    bool missing = false;
    if (IdentifyArticle(host, path, false, &missing).Known || !missing) {
      return static_cast<MessageNumber>(n);
    }
  }
  return 0;
}

// Why the spool must be read from its lowest article although no one asked
// for it: empty when the record shows that it was not renumbered. Only the
// highest article at or below LASTCHECK is looked at: it is either one that
// the last run knew, at the same number, or the spool was renumbered.
std::string RenumberingSeen(platform::Host& host, const RunSettings& settings,
                            const ListedNumbers& listed, MessageRange present,
                            const SpoolRecord& record) {
  MessageNumber last_check = settings.LastCheck;
  MessageNumber highest = listed.Complete ? HighestListedUpTo(listed.Numbers, last_check)
                                          : HighestPresentUpTo(host, settings.FaqPath, present,
                                                               last_check);
  if (highest <= 0) return "";
  std::string path = settings.FaqPath + IntToText(highest).str();
  auto recorded = record.Articles.find(highest);
  if (recorded == record.Articles.end()) {
    return "article " + path + " is at or below LASTCHECK " + std::to_string(last_check) +
           ", but the last run did not see it";
  }
  std::optional<std::string> why = OtherArticle(host, recorded->second, path);
  if (!why) return "";
  return "article " + path + " is not the one the last run read there: " + *why;
}

}  // namespace

bool RecordFitsLastCheck(const SpoolRecord& record, MessageNumber last_check) {
  return record.Loaded && record.LastCheck >= last_check;
}

void FindMessageRange(platform::Host& host, const RunSettings& settings, RunState& run,
                      RunLog& log, const SpoolRecord& record) {
  ListedNumbers listed;
  MessageRange present = ScanMessageNumbers(host, settings.FaqPath, &listed);
  if (settings.LowSpace) run.Rescan = true;
  if (listed.Failed) {
    GiveUpTheSpool(listed, settings, run, log);
    return;
  }
  run.SpoolListed = listed.Complete;
  run.SpoolNumbers = listed.Numbers;
  run.SpoolPresent = std::move(listed.Present);
  run.SpoolLowest = present.First;
  if (RecordFitsLastCheck(record, settings.LastCheck) &&
      record.LastCheck == settings.LastCheck) {
    run.HeldBackBefore = {record.HeldBack, record.HeldBackRuns};
  }
  bool vanished = present.First <= present.Last && present.Last < settings.LastCheck;
  bool fits = RecordFitsLastCheck(record, settings.LastCheck);
  if (!run.Rescan && fits) {
    std::string why = RenumberingSeen(host, settings, listed, present, record);
    if (!why.empty()) {
      log.LogLine(1, "The spool was renumbered: " + why + "; every article in it is read.");
      run.Rescan = true;
      run.Renumbered = true;
    }
  } else if (!run.Rescan && vanished) {
    log.LogLine(1, "The spool's highest article " + std::to_string(present.Last) +
                       " is below LASTCHECK " + std::to_string(settings.LastCheck) +
                       ", and no spool record " + SpoolRecordName(run.CfgName).str() +
                       " tells whether it was renumbered: nothing is read again (run with "
                       "-Rescan if it was).");
  }
  MessageRange range = RangeAfterLastCheck(present, settings.LastCheck, run.Rescan);
  run.FirstMessage = range.First;
  run.LastMessage = range.Last;
  // Articles expired or cancelled at the top: LASTCHECK stays, as a news
  // server never gives their numbers out again.
  if (!run.Rescan && range.Last < settings.LastCheck) {
    if (vanished && fits) {
      log.LogLine(3, "The spool's highest article " + std::to_string(present.Last) +
                         " is below LASTCHECK " + std::to_string(settings.LastCheck) +
                         ": articles expired or were cancelled; LASTCHECK stays.");
    }
    run.LastMessage = settings.LastCheck;
  }
  run.ListedMessages.clear();
  run.SparseRange = false;
  if (listed.Complete) {
    std::vector<MessageNumber> numbers = ListedInRange(listed.Numbers, range.First, range.Last);
    run.SparseRange = IsSparseRange(range.First, range.Last, numbers.size());
    if (run.SparseRange) run.ListedMessages = std::move(numbers);
  }
}

void FindMessageRange(platform::Host& host, const RunSettings& settings, RunState& run,
                      RunLog& log) {
  FindMessageRange(host, settings, run, log, SpoolRecord{});
}

std::optional<SpoolRecord> RecordForLastCheck(platform::Host& host, const RunSettings& settings,
                                              const RunState& run, const SpoolRecord& record,
                                              MessageNumber last_check) {
  bool fits = RecordFitsLastCheck(record, settings.LastCheck);
  SpoolRecord next;
  next.Loaded = true;
  next.LastCheck = last_check;
  next.HeldBack = run.HeldBack.Number;
  next.HeldBackRuns = run.HeldBack.Runs;
  if (run.SpoolUnlisted) {
    if (!fits) return std::nullopt;
    for (const auto& [number, article] : record.Articles) {
      if (number <= last_check) next.Articles.emplace(number, article);
    }
    return next;
  }
  // What the previous run knew is taken as it stands: those articles were
  // read then, and looking at each again every night would cost a spool's
  // worth of opens.
  std::int64_t known_up_to = INT64_MIN;
  if (fits && !run.Rescan) {
    known_up_to = std::min(settings.LastCheck, last_check);
    for (const auto& [number, article] : record.Articles) {
      if (number > known_up_to) break;
      bool present = run.SpoolListed
                         ? std::binary_search(run.SpoolNumbers.begin(), run.SpoolNumbers.end(),
                                              number)
                         : run.SpoolPresent.Known() ? run.SpoolPresent.Contains(number)
                                                    : number >= run.SpoolLowest;
      if (present) next.Articles.emplace(number, article);
    }
  }
  auto look_at = [&](MessageNumber number) {
    std::string path = settings.FaqPath + IntToText(number).str();
    bool missing = false;
    RecordedArticle article = IdentifyArticle(host, path, true, &missing);
    if (!missing) next.Articles[number] = std::move(article);
  };
  if (run.SpoolListed) {
    auto from = std::upper_bound(run.SpoolNumbers.begin(), run.SpoolNumbers.end(),
                                 std::max<std::int64_t>(known_up_to, INT32_MIN));
    if (known_up_to == INT64_MIN) from = run.SpoolNumbers.begin();
    for (auto it = from; it != run.SpoolNumbers.end() && *it <= last_check; ++it) look_at(*it);
  } else {
    for (std::int64_t n = std::max<std::int64_t>(known_up_to + 1, run.SpoolLowest);
         n <= last_check; ++n) {
      MessageNumber number = static_cast<MessageNumber>(n);
      if (run.SpoolPresent.Known() && !run.SpoolPresent.Contains(number)) continue;
      look_at(number);
    }
  }
  return next;
}
