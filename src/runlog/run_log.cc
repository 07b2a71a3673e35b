// The levelled run log.
#include "runlog/run_log.h"

#include <string>

#include "common/text.h"
#include "platform/platform.h"

namespace {

constexpr char kLevelMarks[] = {'@', '!', '|', '>', ':', '='};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed",
                                     "Thu", "Fri", "Sat"};
constexpr std::size_t kLineWidth = 80;
constexpr std::size_t kPrefixWidth = 11;
constexpr std::size_t kRoom = kLineWidth - kPrefixWidth;
constexpr int kErrorLevel = 1;

char LevelMark(int level) {
  if (level < 0) level = 0;
  if (level > 5) level = 5;
  return kLevelMarks[level];
}

}  // namespace

Text TwoDigits(int value) {
  std::string digits = std::to_string(value);
  return digits.size() < 2 ? "0" + digits : digits;
}

Text TimeText(platform::Host& host) {
  platform::DateTime now = platform::Now(host);
  return TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" +
         TwoDigits(now.second);
}

Text DateText(platform::Host& host) {
  platform::DateTime now = platform::Now(host);
  return std::string(kDayNames[now.day_of_week % 7]) + ", " + TwoDigits(now.day) +
         " " + kMonthNames[(now.month + 11) % 12] + " " + TwoDigits(now.year);
}

bool RunLog::WriteRawLine(std::string_view line) {
  if (!is_open_) return false;
  file_.WriteLine(line);
  if (file_.Flush() != platform::kNoError) {
    CloseRunLog();
    return false;
  }
  return true;
}

void RunLog::WriteLogHeader() {
  WriteRawLine("\xFE LogFile for: " + title_);
}

void RunLog::WriteSeparatorLine() {
  WriteRawLine("= " + RepeatText("=", 78));
}

void RunLog::WriteEmptyLine() { WriteRawLine(""); }

platform::Failure RunLog::OpenRunLog(std::string_view file_name, std::uint8_t level,
                                     std::string_view title) {
  CloseRunLog();
  on_console_ = false;
  file_name_ = file_name;
  level_ = level;
  title_ = title;
  std::string date_line = "= " + TimeText(host()) + " LogDate: " + DateText(host());
  if (file_.Append(file_name_) == platform::kNoError) {
    is_open_ = true;
    WriteRawLine(date_line);
    return OpenFailure();
  }
  if (platform::Failure failure = file_.Create(file_name_); failure.failed()) return failure;
  is_open_ = true;
  WriteLogHeader();
  WriteSeparatorLine();
  WriteEmptyLine();
  WriteRawLine(date_line);
  return OpenFailure();
}

platform::Failure RunLog::OpenFailure() const {
  if (is_open_) return {};
  return file_.FirstFailure();
}

void RunLog::ShowOnConsole(std::uint8_t level) {
  CloseRunLog();
  level_ = level;
  on_console_ = true;
}

void RunLog::LogLine(int level, std::string_view text) {
  // Fatal errors and errors reach the sysop whatever LOGLEVEL keeps from
  // the file, and whole: cron mails standard error, the journal keeps it.
  if (level <= kErrorLevel && !text.empty()) platform::ErrorWriteLine(host(), text);
  if (on_console_ && level <= level_ && !text.empty()) {
    platform::ConsoleWriteLine(host(), "log\t" + std::to_string(level) + "\t" + std::string(text));
    return;
  }
  if (level > level_ || !is_open_) return;
  std::string prefix = std::string(1, LevelMark(level)) + " " + TimeText(host()) + " ";
  // The whole entry, over as many lines as it takes: a word wider than a
  // line (a long path, say) fills lines of its own and runs on.
  std::string_view left = text;
  while (!left.empty()) {
    std::string line = prefix;
    std::size_t take = left.size();
    if (take > kRoom) {
      std::size_t blank = left.substr(0, kRoom).rfind(' ');
      take = blank != std::string_view::npos ? blank + 1 : kRoom;
    }
    line += left.substr(0, take);
    left.remove_prefix(take);
    if (!WriteRawLine(line)) return;
    prefix.assign(kPrefixWidth, ' ');
  }
}

void RunLog::CloseRunLog() {
  is_open_ = false;
  file_.Close();
}

