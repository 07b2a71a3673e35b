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

// What holds a name in the work directory of `group` for the run.
FaqNameHolder RunHolder(RunContext& context, FilingMemory& memory, const std::string& group,
                        const std::string& directory) {
  return [&context, &memory, group, directory](
             std::string_view file_name) -> std::optional<std::string> {
    std::string path = InDirectory(directory, file_name);
    if (!memory.PathsGiven.contains(path) && !EntryExists(context.host, path)) {
      return std::nullopt;
    }
    return memory.Records.RecordedArchiveName(context, group, file_name);
  };
}

// What the choice of a name for a FAQ of `archive_name` needs to know of
// what holds a name: only a record of another archive name moves the FAQ
// on to the next name, so only then is the file itself looked for. Any
// other answer leaves the name to this FAQ, whether a file holds it or not
// (the file is found when it is made).
FaqNameHolder ChoiceHolder(RunContext& context, FilingMemory& memory, const std::string& group,
                           const std::string& directory, std::string archive_name) {
  return [&context, &memory, group, directory, archive = UpperCase(archive_name)](
             std::string_view file_name) -> std::optional<std::string> {
    std::string recorded = memory.Records.RecordedArchiveName(context, group, file_name);
    if (recorded.empty() || UpperCase(recorded) == archive) return recorded;
    std::string path = InDirectory(directory, file_name);
    if (!memory.PathsGiven.contains(path) && !EntryExists(context.host, path)) {
      return std::nullopt;
    }
    return recorded;
  };
}

}  // namespace

FaqNameHolder WorkDirectoryHolder(RunContext& context, FilingMemory& memory,
                                  const std::string& group) {
  return RunHolder(context, memory, group, WorkDirectoryPath(context.settings, group));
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
  return FaqFiler(context, memory, buffer).File(message_file);
}

// The message file is one exact name (FAQPATH and a number).
bool FaqFiler::DeleteHandledMessage(std::string_view message_file) {
  platform::Host& host = context_.host;
  buffer_.CloseMessage();
  if (platform::Failure failure = platform::DeleteFile(host, message_file); failure.failed()) {
    context_.log.LogLine(
        1, WithReason("LowSpace: Couldn't delete ignored file.", message_file, failure));
    return false;
  }
  return true;
}

// Deletes the FAQ file of an earlier message; the run cannot go on when it
// stays, as its contents and description entries would then be wrong.
RunEndOrNone FaqFiler::DeleteOldFaq(const Target& target) {
  platform::Host& host = context_.host;
  if (platform::Failure failure = platform::DeleteFile(host, target.path); failure.failed()) {
    context_.log.LogLine(0, WithReason("Couldn't delete old file!", target.path, failure));
    return RunEnd{kExitOldFaqNotDeleted};
  }
  std::string text = "Replaced " + target.group + kSeparator;
  text += target.file_name;
  text += " with newer version.";
  context_.log.LogLine(2, text);
  return std::nullopt;
}

// The create of a new file is the look-up of an older one: in a group of
// many FAQs a case-blind look-up of a name that is not there yet may read
// the whole directory, so this is the filing's largest cost (the platform
// skips the reading where it knows no name there has a lower-case letter,
// as the program writes only upper-case ones). The new file is left open
// in `*out`; an older one (any entry of the name) is deleted first.
// The failure gets the call's when the file cannot be made.
// kRunEnds, with the failure's end, when the older one stays.
FaqFiler::FaqFileState FaqFiler::MakeFaqFile(const Target& target, TextWriter* out,
                                             Failure* failure) {
  platform::Failure made = out->CreateNew(target.path);
  if (!made.failed()) return FaqFileState::kNew;
  if (made.error != platform::kFileExists) {
    failure->reason = out->FirstFailure();
    return FaqFileState::kCannotMake;
  }
  // What holds the name may be no file DOS would see (a link into
  // nowhere): nothing to replace then, and nothing can be made.
  failure->reason = std::move(made);
  if (!EntryExists(context_.host, target.path)) return FaqFileState::kCannotMake;
  failure->reason = {};
  failure->end = DeleteOldFaq(target);
  if (failure->end) return FaqFileState::kRunEnds;
  if (out->Create(target.path) != platform::kNoError) {
    failure->reason = out->FirstFailure();
    return FaqFileState::kCannotMake;
  }
  return FaqFileState::kReplaced;
}

// Writes the message body into the FAQ file, then its entries. A body
// that turns out empty leaves no FAQ file, only the entries. False when
// the body or an entry could not be written; a FAQ file cut short is
// deleted. False with the failure's end when the run cannot go on.
bool FaqFiler::WriteFaqFile(const Target& target, std::string_view message_file,
                            Failure* failure) {
  platform::Host& host = context_.host;
  TextCopy body(host);
  // The header reader's message, still open, is read again from what it
  // holds.
  platform::FileTime stamp;
  TextReader* kept = buffer_.KeptMessage(message_file, &stamp);
  platform::Failure opened =
      kept != nullptr ? body.Continue(kept, stamp, true) : body.Open(message_file, true);
  if (opened.failed()) {
    failure->end = CannotOpenSource(context_, message_file, opened);
    return false;
  }
  if (body.Failed()) {
    failure->reason = body.FirstFailure();
    return false;
  }
  std::string_view charset = PeopleCharset(context_.settings);
  if (!charset.empty()) body.DecodeInto(charset);
  if (!body.AtEnd()) {
    char buffer[kAppendBufferSize];
    TextWriter out(host, buffer, sizeof buffer);
    FaqFileState state = MakeFaqFile(target, &out, failure);
    if (state == FaqFileState::kCannotMake || state == FaqFileState::kRunEnds) return false;
    if (platform::Failure copied = body.CopyTo(&out); copied.failed()) {
      failure->reason = std::move(copied);
      platform::DeleteFile(host, target.path);
      return false;
    }
  }
  // The subject goes to people, who cannot read "=?UTF-8?Q?...?=".
  std::string subject =
      ForPeople(context_, DecodeEncodedWords(context_.host, context_.message.Subject));
  failure->reason = WorkDirectory(context_, memory_.Lists, target.directory)
                        .AddFaqEntries(target.file_name, subject);
  return !failure->reason.failed();
}

// The name the message's FAQ file is filed under in `directory`, given out
// for the rest of the run; a name another archive holds is logged.
ShortString<12> FaqFiler::ChooseName(const std::string& group, const std::string& directory) {
  platform::Host& host = context_.host;
  const MessageRecord& message = context_.message;
  FreeTimeName check(host, memory_, directory);
  ShortString<12> mapped = FaqFileName(host, message.ArchiveName, &check);
  FaqNameChoice choice =
      ChooseFaqName(mapped, message.WholeArchiveName,
                    ChoiceHolder(context_, memory_, group, directory, message.WholeArchiveName));
  ShortString<12> file_name = choice.Name;
  if (choice.Moved) {
    context_.log.LogLine(1, group + kSeparator + mapped.str() + " holds " + choice.MappedHolder +
                                "; " + UpperCase(message.WholeArchiveName) + " is filed as " +
                                file_name.str() + ".");
  }
  memory_.NamesGiven.insert(file_name.str());
  memory_.PathsGiven.insert(InDirectory(directory, file_name));
  return file_name;
}

// The message stays unfiled, to be read again next run, and so do the
// later ones.
FilingOutcome FaqFiler::NotFiled(const std::string& line) {
  context_.log.LogLine(1, line);
  KeepLaterMessages(memory_, context_.run);
  return {FileFaqResult::NotFiled, std::nullopt};
}

FilingOutcome FaqFiler::FileAs(const Target& target, std::string_view message_file) {
  const RunSettings& settings = context_.settings;
  Failure failure;
  bool written = WriteFaqFile(target, message_file, &failure);
  if (failure.end) return {FileFaqResult::NotFiled, failure.end};
  FaqNameRecords& records = memory_.Records;
  if (written && records.RecordedArchiveName(context_, target.group, target.file_name).empty()) {
    failure.reason = records.RecordArchiveName(context_, target.group, target.file_name,
                                               context_.message.WholeArchiveName);
    written = !failure.reason.failed();
  }
  if (!written) {
    // What this run knew of the directory is not to be trusted now: the
    // next FAQ of the group looks at it afresh.
    memory_.ReadyDirectories.erase(target.directory);
    memory_.Lists.CloseIn(context_.host, target.directory);
    return NotFiled("Couldn't write " + target.path + " from " + std::string(message_file) +
                    ": " + platform::FailureReason(failure.reason) +
                    "; it is read again next run.");
  }
  // A filed message that stays is filed again by the next run, so the
  // later ones must stay too.
  if (settings.LowSpace && !memory_.KeepLaterMessages && !DeleteHandledMessage(message_file)) {
    KeepLaterMessages(memory_, context_.run);
  }
  return {FileFaqResult::Filed, std::nullopt};
}

FilingOutcome FaqFiler::FileInto(const FilingDecision& decision, std::string_view message_file) {
  platform::Host& host = context_.host;
  const RunSettings& settings = context_.settings;
  context_.message.Group = decision.Match.Group;
  Target target;
  target.group = decision.Match.Group.str();
  target.directory = WorkDirectoryPath(settings, target.group);
  if (!memory_.ReadyDirectories.contains(target.directory)) {
    if (!DirectoryExists(host, target.directory)) {
      memory_.Records.Forget(context_, target.group);
      memory_.Lists.CloseIn(host, target.directory);
    }
    bool prepared = false;
    bool whole = false;
    if (RunEndOrNone end = WorkDirectory(context_, memory_.Lists, target.directory)
                               .Prepare(decision.Match.Description, &prepared, &whole)) {
      return {FileFaqResult::NotFiled, end};
    }
    if (!prepared) {
      return NotFiled("Couldn't write the first files of " + target.directory + " for " +
                      std::string(message_file) + "; it is read again next run.");
    }
    if (whole) memory_.ReadyDirectories.insert(target.directory);
  }
  target.file_name = ChooseName(target.group, target.directory);
  target.path = InDirectory(target.directory, target.file_name);
  // A name that DOS cannot hold can never be made: reading the message
  // again next run would hold LASTCHECK there for good.
  if (target.file_name.view().find_first_of("*?") != std::string_view::npos) {
    context_.log.LogLine(1, "Couldn't write " + target.path + " from " +
                                std::string(message_file) + ": not a DOS file name.");
    return {FileFaqResult::Ignored, std::nullopt};
  }
  return FileAs(target, message_file);
}

FilingOutcome FaqFiler::File(std::string_view message_file) {
  FilingOutcome outcome = FileMessage(message_file);
  buffer_.CloseMessage();
  return outcome;
}

FilingOutcome FaqFiler::FileMessage(std::string_view message_file) {
  MessageRecord& message = context_.message;
  message.Group = "";
  FilingDecision decision = DecideFiling(context_, buffer_, message.ArchiveName);
  if (decision.End) return {FileFaqResult::Unknown, decision.End};
  if (decision.Result == FileFaqResult::Unknown) return {decision.Result, std::nullopt};
  if (decision.Result == FileFaqResult::NotFiled) {
    return NotFiled(RefusedLineHoldBackText(context_, message_file, decision.Match.RefusedLine));
  }
  if (decision.Result == FileFaqResult::Ignored) {
    if (context_.settings.LowSpace) DeleteHandledMessage(message_file);
    return {decision.Result, std::nullopt};
  }
  return FileInto(decision, message_file);
}

platform::Failure CloseKeptLists(platform::Host& host, FilingMemory& memory) {
  platform::Failure lists = memory.Lists.CloseAll(host);
  platform::Failure records = memory.Records.CloseRecords(host);
  memory.ReadyDirectories.clear();
  return platform::FirstFailure(std::move(lists), std::move(records));
}

void KeepLaterMessages(FilingMemory& memory, RunState& run) {
  memory.KeepLaterMessages = true;
  run.Incomplete = true;
}
