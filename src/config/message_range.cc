// The message range: one directory listing, one comparison per name.
#include "config/message_range.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "common/text.h"
#include "platform/platform.h"
#include "runlog/run_log.h"

namespace {

// What the spool holds is not known: nothing of it is read, and LASTCHECK
// is written back as it was, never lowered to what a part listing saw.
void GiveUpTheSpool(platform::Host& host, const ListedNumbers& listed,
                    const RunSettings& settings, RunState& run, RunLog& log) {
  std::string reason = listed.HostErrno != 0 ? platform::HostErrorText(host, listed.HostErrno)
                                             : "DOS error " + std::to_string(listed.Error);
  log.LogLine(1, "Couldn't list FAQPATH " + settings.FaqPath + ": " + reason +
                     "; no message is read this run.");
  run.SpoolUnlisted = true;
  run.Incomplete = true;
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
  listed->Complete = true;
  MessageRange range;
  std::string pattern(faq_path);
  pattern += "*.";
  listed->Failed = false;
  platform::FindSearch search(host);
  platform::FindEntry entry;
  platform::DosError result = search.First(pattern, platform::kAttrAny, &entry);
  for (; result == platform::kNoError; result = search.Next(&entry)) {
    if (entry.attributes & platform::kAttrDirectory) continue;
    MessageNumber n = TextToInt(entry.name);
    if (n < range.First) range.First = n;
    if (n > range.Last) range.Last = n;
    // "0102" counts for the range but is not the file the loop opens as 102.
    if (!listed->Complete || IntToText(n) != std::string_view(entry.name)) continue;
    numbers.push_back(n);
    if (numbers.size() > kAlwaysKept && !IsSparseRange(range.First, range.Last, numbers.size())) {
      listed->Complete = false;
      std::vector<MessageNumber>().swap(numbers);
    }
  }
  if (result != platform::kNoMoreFiles) {
    listed->Failed = true;
    listed->Error = result;
    listed->HostErrno = platform::LastHostErrno(host);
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

void FindMessageRange(platform::Host& host, const RunSettings& settings, RunState& run,
                      RunLog& log) {
  ListedNumbers listed;
  MessageRange present = ScanMessageNumbers(host, settings.FaqPath, &listed);
  if (listed.Failed) {
    if (settings.LowSpace) run.Rescan = true;
    GiveUpTheSpool(host, listed, settings, run, log);
    return;
  }
  if (settings.LowSpace) run.Rescan = true;
  // A spool emptied and refilled from 1 has its highest number below
  // LASTCHECK: every message in it is new, and is read as in a rescan.
  if (present.First <= present.Last && present.Last < settings.LastCheck) run.Rescan = true;
  MessageRange range = RangeAfterLastCheck(present, settings.LastCheck, run.Rescan);
  run.FirstMessage = range.First;
  run.LastMessage = range.Last;
  run.ListedMessages.clear();
  run.SparseRange = false;
  if (listed.Complete) {
    std::vector<MessageNumber> numbers = ListedInRange(listed.Numbers, range.First, range.Last);
    run.SparseRange = IsSparseRange(range.First, range.Last, numbers.size());
    if (run.SparseRange) run.ListedMessages = std::move(numbers);
  }
}
