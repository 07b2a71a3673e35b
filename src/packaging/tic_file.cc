// The TIC file writer.
#include "packaging/tic_file.h"

#include <cerrno>

#include "common/files.h"
#include "common/paths.h"
#include "common/short_string.h"
#include "common/text_file.h"
#include "intake/extract_list.h"
#include "intake/people_text.h"
#include "packaging/crc32/crc32.h"
#include "packaging/directory_names.h"
#include "packaging/group_package.h"
#include "packaging/sha256/sha256.h"
#include "platform/platform.h"
#include "run/run_context.h"

TicValues TicValuesFor(platform::Host& host, std::string_view group, const ExtractEntry& entry) {
  std::string directory(entry.Path.view());
  std::string group_name(group);
  TicValues tic;
  tic.Archive = FileNamePart(FindPackedFile(host, ArchiveBase(directory, group_name)));
  tic.Description = entry.Description;
  tic.Node = entry.TickNode;
  tic.Area = entry.TickArea;
  tic.Password = entry.TickPw;
  return tic;
}

namespace {

constexpr std::string_view kPasswordKeyword = "Pw ";

std::string Padded(int value, int width, char fill) {
  std::string text = std::to_string(value);
  while (text.size() < static_cast<std::size_t>(width)) text.insert(text.begin(), fill);
  return text;
}

}  // namespace

std::string CutAtWord(std::string_view description, std::size_t width) {
  if (description.size() <= width) return std::string(description);
  std::size_t cut = width;
  // A blank right after the width ends a word that fits whole.
  if (description[width] != ' ') {
    std::size_t blank = description.substr(0, width).find_last_of(' ');
    if (blank != std::string_view::npos) cut = blank;
  }
  while (cut > 0 && description[cut - 1] == ' ') --cut;
  if (cut == 0) cut = width;  // nothing but blanks before the first long word
  return std::string(description.substr(0, cut));
}

std::string TicPathTime(std::int64_t unix_time) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  platform::DateTime utc = platform::UtcDateTime(unix_time);
  return std::string(kDays[utc.day_of_week]) + " " + kMonths[utc.month - 1] + " " +
         Padded(utc.day, 2, '0') + " " + Padded(utc.hour, 2, '0') + ":" +
         Padded(utc.minute, 2, '0') + ":" + Padded(utc.second, 2, '0') + " " +
         std::to_string(utc.year) + " UTC";
}

std::vector<std::string> TicLines(const TicValues& tic) {
  std::vector<std::string> lines;
  lines.push_back("Area " + tic.Area);
  lines.push_back("Origin " + tic.Node);
  lines.push_back("From " + tic.Node);
  lines.push_back("File " + tic.Archive);
  if (tic.Replaces) lines.push_back("Replaces " + tic.Archive);
  lines.push_back("Desc " + CutAtWord(tic.Description, kTicDescWidth));
  if (!tic.Crc.empty()) lines.push_back("CRC " + tic.Crc);
  if (tic.Size >= 0) lines.push_back("Size " + std::to_string(tic.Size));
  if (!tic.Sha256.empty()) lines.push_back("Sha256 " + tic.Sha256);
  lines.emplace_back(kTicCreatorLine);
  lines.push_back("Path " + tic.Node + " " + std::to_string(tic.Time) + " " +
                  TicPathTime(tic.Time));
  lines.push_back("Seenby " + tic.Node);
  if (!tic.Password.empty()) lines.push_back(std::string(kPasswordKeyword) + tic.Password);
  return lines;
}

std::vector<std::string> MaskedTicLines(const TicValues& tic) {
  std::vector<std::string> lines = TicLines(tic);
  if (!tic.Password.empty()) {
    lines.back() = "Pw (set, " + std::to_string(tic.Password.size()) + " characters)";
  }
  return lines;
}

TicValues AnnouncedTicValues(RunContext& context, const ExtractEntry& entry,
                             const GroupPackage& package) {
  TicValues tic;
  tic.Archive = package.archive;
  tic.Replaces = true;
  tic.Description = ForPeople(context, entry.Description);
  tic.Crc = package.crc;
  tic.Size = package.bytes;
  std::string path = entry.Path + package.archive;
  if (context.settings.TickSha256) tic.Sha256 = FileSha256(context.host, path);
  tic.Time = platform::UnixTime(context.host);
  tic.Node = entry.TickNode;
  tic.Area = entry.TickArea;
  tic.Password = entry.TickPw;
  return tic;
}

std::string TicTemporaryName(std::string_view output_directory, std::string_view group) {
  return std::string(output_directory) + "!" + std::string(group) + ".$$$";
}

std::string TicFileName(platform::Host& host, std::string_view output_directory,
                        std::string_view group, const DirectoryNames* names) {
  if (names != nullptr && names->Listed()) {
    std::string found = names->Find(std::string(group) + ".TIC");
    return found.empty() ? std::string(group) + ".TIC" : found;
  }
  return std::string(
      FileNamePart(platform::ResolveName(host, ArchiveBase(output_directory, group) + ".TIC")));
}

platform::Failure WriteTicTemporary(RunContext& context, std::string_view output_directory,
                                    std::string_view group, const TicValues& tic,
                                    DirectoryNames* names) {
  platform::Host& host = context.host;
  RunLog& log = context.log;
  std::string temporary = TicTemporaryName(output_directory, group);
  std::string target = ArchiveBase(output_directory, group) + ".TIC";
  if (names != nullptr && names->Listed()) {
    // Made exactly as spelled, after what a crash left under the name.
    std::string leaf = temporary.substr(output_directory.size());
    if (std::string left = names->Find(leaf); !left.empty()) {
      DeleteOwnFile(host, std::string(output_directory) + left);
      names->Removed(left);
    }
    std::string text;
    for (const std::string& line : TicLines(tic)) text += line + "\r\n";
    platform::Failure failure = platform::WriteNewFileExact(host, temporary, text);
    if (failure.failed()) {
      log.LogLine(1, std::string(failure.call == "create" ? "Couldn't create TIC file "
                                                          : "Error while creating TIC file ") +
                         target + ": " + platform::FailureReason(failure));
      return failure;
    }
    names->Added(leaf);
    return {};
  }
  TextWriter out(host);
  if (out.Create(temporary) != platform::kNoError) {
    log.LogLine(1, "Couldn't create TIC file " + target + ": " +
                       platform::FailureReason(out.FirstFailure()));
    return out.FirstFailure();
  }
  for (const std::string& line : TicLines(tic)) out.WriteLine(line);
  if (platform::Failure failure = out.Finish(); failure.failed()) {
    platform::DeleteFile(host, temporary);
    log.LogLine(1, "Error while creating TIC file " + target + ": " +
                       platform::FailureReason(failure));
    return failure;
  }
  return {};
}

platform::Failure PublishTicFile(platform::Host& host, RunLog& log,
                                 std::string_view output_directory, std::string_view group,
                                 DirectoryNames* names) {
  std::string temporary = TicTemporaryName(output_directory, group);
  std::string target = ArchiveBase(output_directory, group) + ".TIC";
  bool known = names != nullptr && names->Listed();
  std::string spelled = known ? names->Find(std::string(group) + ".TIC") : "";
  platform::Failure failure;
  if (known && spelled.empty()) {
    // No TIC file of the group there: the new name needs no search for
    // another spelling. One made by someone else meanwhile is replaced.
    failure = platform::MoveToNewNameExact(host, temporary, target);
    if (failure.failed() && failure.host_errno == EEXIST) {
      failure = platform::ReplaceFile(host, temporary, target);
    }
  } else {
    failure = platform::ReplaceFile(
        host, temporary, spelled.empty() ? target : std::string(output_directory) + spelled);
  }
  if (!failure.failed()) {
    if (known) {
      names->Removed(temporary.substr(output_directory.size()));
      names->Added(spelled.empty() ? target.substr(output_directory.size()) : spelled);
    }
    return {};
  }
  if (RenamedAllTheSame(host, temporary, target)) return {};
  log.LogLine(1, "Couldn't create TIC file " + target + ": " + platform::FailureReason(failure));
  return failure;
}

platform::Failure WriteTicFile(RunContext& context, std::string_view output_directory,
                               std::string_view group, const TicValues& tic) {
  platform::Host& host = context.host;
  RunLog& log = context.log;
  if (platform::Failure failure = WriteTicTemporary(context, output_directory, group, tic);
      failure.failed()) {
    return failure;
  }
  platform::Failure failure = PublishTicFile(host, log, output_directory, group);
  if (failure.failed()) platform::DeleteFile(host, TicTemporaryName(output_directory, group));
  return failure;
}
