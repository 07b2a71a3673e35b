// FAQ filing.
//
// The file name comes from the archive name, which anyone on the network
// can write, and a short name keeps characters such as "*" and "?". So the
// FAQ file is only ever named exactly: existence, deletion and the copy use
// the platform's exact-name calls, never a pattern, or the archive name x/*
// would delete every FAQ of its group.
//
// A run can end anywhere (a crash, a full disk), and the next one files the
// message again. So the entries are written only once the FAQ file is
// complete, and only when the directory has none for that name yet; a FAQ
// file that could not be written whole is taken away.
#include "intake/faq_filing.h"

#include <string>

#include "common/exit_codes.h"
#include "common/paths.h"
#include "common/text.h"
#include "config/extract_list_syntax.h"
#include "intake/extract_list.h"
#include "intake/faq_names.h"
#include "intake/mime_text.h"
#include "intake/name_mapping.h"
#include "intake/people_text.h"
#include "intake/text_appends.h"
#include "intake/work_directory.h"
#include "platform/platform.h"
#include "runlog/host_failure.h"
#include "runlog/run_log.h"

namespace {

constexpr char kSeparator = platform::kPathSeparator;

// A time name is free when this run gave it to no FAQ and no file of the
// work directory has it.
class FreeTimeName : public TimeNameCheck {
 public:
  FreeTimeName(platform::Host& host, const FilingMemory& memory, const std::string& directory)
      : host_(host), memory_(memory), directory_(directory) {}
  bool Taken(std::string_view base_name) override {
    std::string file_name = std::string(base_name) + ".FAQ";
    return memory_.NamesGiven.contains(file_name) ||
           EntryExists(host_, InDirectory(directory_, file_name));
  }

 private:
  platform::Host& host_;
  const FilingMemory& memory_;
  const std::string& directory_;
};

// The message file is one exact name (FAQPATH and a number).
bool DeleteHandledMessage(platform::Host& host, RunLog& log, std::string_view message_file) {
  if (platform::DeleteFile(host, message_file) != platform::kNoError) {
    log.LogLine(1,
                WithHostReason(host, "LowSpace: Couldn't delete ignored file.", message_file));
    return false;
  }
  return true;
}

// Deletes the FAQ file of an earlier message; the run cannot go on when it
// stays, as its contents and description entries would then be wrong.
RunEndOrNone DeleteOldFaq(platform::Host& host, RunLog& log, std::string_view group,
                          const std::string& target, std::string_view file_name) {
  if (platform::DeleteFile(host, target) != platform::kNoError) {
    log.LogLine(0, WithHostReason(host, "Couldn't delete old file!", target));
    return RunEnd{kExitOldFaqNotDeleted};
  }
  std::string text = "Replaced " + std::string(group) + kSeparator;
  text += file_name;
  text += " with newer version.";
  log.LogLine(2, text);
  return std::nullopt;
}

enum class FaqFileState { kNew, kReplaced, kCannotMake, kRunEnds };

// One look-up of the FAQ file both finds an older one and creates the new
// one: in a group of many FAQs a case-blind look-up of a name that is not
// there yet may read the whole directory, so this is the filing's largest
// cost (the platform skips the reading where it knows no name there has a
// lower-case letter, as the program writes only upper-case ones). The new
// file is left open in `*out`; an older one is deleted first.
// `*failure` is the failure of the call when the file cannot be made, taken
// before the look-up that follows a failed open.
// kRunEnds, with `*end`, when the older one stays.
FaqFileState MakeFaqFile(platform::Host& host, RunLog& log, std::string_view group,
                         TextWriter* out, const std::string& target, std::string_view file_name,
                         platform::Failure* failure, RunEndOrNone* end) {
  bool created = false;
  platform::DosError error = OpenForAppend(out, target, &created);
  if (error == platform::kNoError && created) return FaqFileState::kNew;
  if (error != platform::kNoError) *failure = out->FirstFailure();
  out->Close();
  if (!EntryExists(host, target)) return FaqFileState::kCannotMake;
  *end = DeleteOldFaq(host, log, group, target, file_name);
  if (*end) return FaqFileState::kRunEnds;
  if (out->Create(target) != platform::kNoError) {
    *failure = out->FirstFailure();
    return FaqFileState::kCannotMake;
  }
  return FaqFileState::kReplaced;
}

// Writes the message body into the FAQ file, then its entries. A body
// that turns out empty leaves no FAQ file, only the entries. False when
// the body or an entry could not be written; a FAQ file cut short is
// deleted. False with `*end` when the run cannot go on.
bool WriteFaqFile(RunContext& context, const std::string& directory, std::string_view file_name,
                  std::string_view message_file, platform::Failure* failure,
                  RunEndOrNone* end) {
  platform::Host& host = context.host;
  TextCopy body(host);
  if (platform::Failure opened = body.Open(message_file, true); opened.failed()) {
    *end = CannotOpenSource(context.log, message_file, opened);
    return false;
  }
  if (body.Failed()) {
    *failure = body.FirstFailure();
    return false;
  }
  std::string_view charset = PeopleCharset(context.settings);
  if (!charset.empty()) body.DecodeInto(charset);
  if (!body.AtEnd()) {
    std::string target = InDirectory(directory, file_name);
    char buffer[kAppendBufferSize];
    TextWriter out(host, buffer, sizeof buffer);
    FaqFileState state = MakeFaqFile(host, context.log, context.message.Group, &out, target,
                                     file_name, failure, end);
    if (state == FaqFileState::kCannotMake || state == FaqFileState::kRunEnds) return false;
    if (platform::Failure copied = body.CopyTo(&out); copied.failed()) {
      *failure = std::move(copied);
      platform::DeleteFile(host, target);
      return false;
    }
  }
  // The subject goes to people, who cannot read "=?UTF-8?Q?...?=".
  *failure =
      AddFaqEntries(host, context.settings, directory, file_name,
                    ForPeople(context, DecodeEncodedWords(host, context.message.Subject)));
  return !failure->failed();
}

// What holds a name in the work directory of `group` for the run.
FaqNameHolder RunHolder(platform::Host& host, const RunSettings& settings,
                        FilingMemory& memory, const std::string& group,
                        const std::string& directory) {
  return [&host, &settings, &memory, group, directory](
             std::string_view file_name) -> std::optional<std::string> {
    std::string path = InDirectory(directory, file_name);
    if (!memory.PathsGiven.contains(path) && !EntryExists(host, path)) return std::nullopt;
    return memory.Records.RecordedArchiveName(host, settings, group, file_name);
  };
}

}  // namespace

FaqNameHolder WorkDirectoryHolder(platform::Host& host, const RunSettings& settings,
                                  FilingMemory& memory, const std::string& group) {
  return RunHolder(host, settings, memory, group, WorkDirectoryPath(settings, group));
}

ShortString<12> FaqFileName(platform::Host& host, std::string_view archive_name,
                            TimeNameCheck* check) {
  std::string name(UpperText(FileNameFromArchiveName(host, UpperText(archive_name),
                                                     kFilingReplacedChars, nullptr, check))
                       .view());
  // A NUL would end the name on the host and so name another file.
  for (char& c : name) {
    if (c == '\0') c = '_';
  }
  return name + ".FAQ";
}

std::string RefusedLineHoldBackText(RunContext& context, std::string_view message_file,
                                    int refused_line) {
  return "Holding back " + std::string(message_file) + " and every later message: " +
         ExtractListPath(context.run.HomeDir) + ":" + std::to_string(refused_line) +
         ", a refused line, would file " + UpperText(context.message.ArchiveName).str() +
         "; they are read again once the line is mended.";
}

FilingDecision DecideFiling(RunContext& context, SharedReadBuffer& buffer,
                            std::string_view archive_name) {
  FilingDecision decision;
  decision.End = MatchExtractLine(context, buffer, archive_name, &decision.Match);
  if (decision.Match.RefusedLine > 0) {
    decision.Result = FileFaqResult::NotFiled;
    return decision;
  }
  const Text& group = decision.Match.Group;
  if (group.empty()) return decision;
  if (group[0] == '!') {
    decision.Result = FileFaqResult::Ignored;
    return decision;
  }
  decision.Result = FileFaqResult::Filed;
  decision.FileName = FaqFileName(context.host, archive_name);
  return decision;
}

FilingOutcome FileFaq(RunContext& context, FilingMemory& memory, SharedReadBuffer& buffer,
                      std::string_view message_file) {
  platform::Host& host = context.host;
  const RunSettings& settings = context.settings;
  MessageRecord& message = context.message;
  RunLog& log = context.log;
  message.Group = "";
  FilingDecision decision = DecideFiling(context, buffer, message.ArchiveName);
  if (decision.End) return {FileFaqResult::Unknown, decision.End};
  if (decision.Result == FileFaqResult::Unknown) return {decision.Result, std::nullopt};
  if (decision.Result == FileFaqResult::NotFiled) {
    log.LogLine(1, RefusedLineHoldBackText(context, message_file, decision.Match.RefusedLine));
    KeepLaterMessages(memory, context.run);
    return {decision.Result, std::nullopt};
  }
  if (decision.Result == FileFaqResult::Ignored) {
    if (settings.LowSpace) DeleteHandledMessage(host, log, message_file);
    return {decision.Result, std::nullopt};
  }
  message.Group = decision.Match.Group;
  std::string group = decision.Match.Group.str();
  std::string directory = WorkDirectoryPath(settings, group);
  if (!DirectoryExists(host, directory)) memory.Records.Forget(host, settings, group);
  bool prepared = false;
  if (RunEndOrNone end = PrepareWorkDirectory(host, settings, log, directory,
                                              decision.Match.Description, &prepared)) {
    return {FileFaqResult::NotFiled, end};
  }
  if (!prepared) {
    log.LogLine(1, "Couldn't write the first files of " + directory + " for " +
                       std::string(message_file) + "; it is read again next run.");
    KeepLaterMessages(memory, context.run);
    return {FileFaqResult::NotFiled, std::nullopt};
  }

  FreeTimeName check(host, memory, directory);
  ShortString<12> mapped = FaqFileName(host, message.ArchiveName, &check);
  FaqNameChoice choice = ChooseFaqName(mapped, message.ArchiveName,
                                       RunHolder(host, settings, memory, group, directory));
  ShortString<12> file_name = choice.Name;
  if (choice.Moved) {
    log.LogLine(1, group + kSeparator + mapped.str() + " holds " + choice.MappedHolder + "; " +
                       UpperText(message.ArchiveName).str() + " is filed as " +
                       file_name.str() + ".");
  }
  memory.NamesGiven.insert(file_name.str());
  memory.PathsGiven.insert(InDirectory(directory, file_name));
  // A name that DOS cannot hold can never be made: reading the message
  // again next run would hold LASTCHECK there for good.
  if (file_name.view().find_first_of("*?") != std::string_view::npos) {
    log.LogLine(1, "Couldn't write " + InDirectory(directory, file_name) + " from " +
                       std::string(message_file) + ": not a DOS file name.");
    return {FileFaqResult::Ignored, std::nullopt};
  }
  platform::Failure failure;
  RunEndOrNone end;
  bool written = WriteFaqFile(context, directory, file_name, message_file, &failure, &end);
  if (end) return {FileFaqResult::NotFiled, end};
  if (written && memory.Records.RecordedArchiveName(host, settings, group, file_name).empty()) {
    failure =
        memory.Records.RecordArchiveName(host, settings, group, file_name, message.ArchiveName);
    written = !failure.failed();
  }
  if (!written) {
    log.LogLine(1, "Couldn't write " + InDirectory(directory, file_name) + " from " +
                       std::string(message_file) + ": " + platform::FailureReason(failure) +
                       "; it is read again next run.");
    KeepLaterMessages(memory, context.run);
    return {FileFaqResult::NotFiled, std::nullopt};
  }
  // A filed message that stays is filed again by the next run, so the
  // later ones must stay too.
  if (settings.LowSpace && !memory.KeepLaterMessages &&
      !DeleteHandledMessage(host, log, message_file)) {
    KeepLaterMessages(memory, context.run);
  }
  return {FileFaqResult::Filed, std::nullopt};
}

void KeepLaterMessages(FilingMemory& memory, RunState& run) {
  memory.KeepLaterMessages = true;
  run.Incomplete = true;
}
