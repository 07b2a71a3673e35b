// The report. Every record is one line: its kind, then its fields, each
// after a tab.
#include "driver/report.h"

#include <map>
#include <set>

#include "common/files.h"
#include "common/text.h"
#include "config/extract_list_syntax.h"
#include "config/settings.h"
#include "driver/end_run.h"
#include "driver/message_loop.h"
#include "intake/faq_filing.h"
#include "intake/faq_names.h"
#include "intake/work_directory.h"
#include "packaging/contents_list.h"
#include "packaging/group_package.h"
#include "packaging/packaging_pass.h"
#include "packaging/tic_file.h"
#include "platform/platform.h"
#include "run/run_context.h"
#include "run/run_state.h"
#include "runlog/host_failure.h"

namespace {

constexpr char kControlFlip = 0x40;

void Record(platform::Host& host, std::string_view kind,
            std::initializer_list<std::string_view> fields) {
  std::string line(kind);
  for (std::string_view field : fields) {
    line += '\t';
    line += ReportField(field);
  }
  platform::ConsoleWriteLine(host, line);
}

constexpr std::string_view kHeldBack = "held-back";

std::string_view VerdictOf(const FilingDecision& decision, bool replaces) {
  switch (decision.Result) {
    case FileFaqResult::Filed:
      return replaces ? "replaces" : "filed";
    case FileFaqResult::Ignored:
      return "ignored";
    default:
      return "unknown";
  }
}

std::string MatchedLine(const ExtractMatch& match) {
  if (match.LineNumber == 0) return "none";
  return std::to_string(match.LineNumber) + ": " + match.Line.str();
}

// The articles' side of the report: which FAQ files this run would make,
// to tell a replacement by an earlier article of the same run.
class ArticleReport {
 public:
  /// `context.message` is the message the walk is at; FAQ postings are
  /// counted in context.run.HandledCount. The run's filing `memory` tells
  /// what is taken; files are read through `buffer`.
  ArticleReport(RunContext& context, FilingMemory& memory, SharedReadBuffer& buffer)
      : context_(context), memory_(memory), buffer_(buffer), hold_back_(context) {}

  void Article(MessageNumber number, bool faq, const MessageFileState& state) {
    std::string number_text = IntToText(number).str();
    std::string archive_name = context_.message.ArchiveName.str();
    // The run stops at a held-back article; every later one waits with it.
    if (context_.run.HoldsBack) {
      if (EntryExists(context_.host, context_.message.Path)) {
        Record(context_.host, "article",
               {number_text, kHeldBack, "", "", archive_name,
                "waits for article " + IntToText(context_.run.HeldBack.Number).str()});
      }
      return;
    }
    HoldBackDecision hold = hold_back_.Decide(number, faq, state);
    if (!hold.Line.empty()) context_.log.LogLine(1, hold.Line);
    if (hold.Verdict == HoldBackVerdict::kHeldBack) {
      HoldBack(number, hold.Reason);
      return;
    }
    if (hold.Verdict == HoldBackVerdict::kPassedOver) {
      Record(context_.host, "article", {number_text, "given-up", "", "", archive_name, hold.Reason});
      return;
    }
    if (!faq) {
      // A number without a file is no article; a file without both
      // headers is one that filing never sees.
      if (EntryExists(context_.host, context_.message.Path)) {
        Record(context_.host, "article",
               {number_text, "not-faq", "", "", context_.message.ArchiveName, "-"});
      }
      return;
    }
    ++context_.run.HandledCount;
    FilingDecision decision = DecideFiling(context_, buffer_, context_.message.ArchiveName);
    EndRunWhenGiven(context_.host, decision.End);
    if (decision.Result == FileFaqResult::NotFiled) {
      int refused = decision.Match.RefusedLine;
      context_.log.LogLine(1, RefusedLineHoldBackText(context_, context_.message.Path, refused));
      HoldBack(number, ExtractListPath(context_.run.HomeDir) + ":" + std::to_string(refused) +
                           ", a refused line, would match it");
      return;
    }
    std::string group = decision.Match.Group.str();
    bool replaces = false;
    ShortString<12> file_name = decision.FileName;
    if (decision.Result == FileFaqResult::Filed) {
      FaqNameChoice choice =
          ChooseFaqName(decision.FileName, context_.message.WholeArchiveName, Holder(group));
      replaces = choice.Replaces;
      file_name = choice.Name;
      made_[Key(group, file_name)] = UpperCase(context_.message.WholeArchiveName);
      AddGroup(group);
    }
    if (decision.Result == FileFaqResult::Unknown) group.clear();
    Record(context_.host, "article",
           {number_text, VerdictOf(decision, replaces), group, file_name,
            context_.message.ArchiveName, MatchedLine(decision.Match)});
  }

  std::vector<std::string> TakeGroups() { return std::move(groups_); }

 private:
  // As the message loop leaves it: the run incomplete, no group packed.
  void HoldBack(MessageNumber number, const std::string& reason) {
    context_.run.HoldsBack = true;
    context_.run.Incomplete = true;
    context_.run.HeldBack = {number, 0};
    Record(context_.host, "article",
           {IntToText(number).str(), kHeldBack, "", "", context_.message.ArchiveName, reason});
  }

  static std::string Key(const std::string& group, std::string_view file_name) {
    return UpperText(group + platform::kPathSeparator + std::string(file_name)).str();
  }

  // A FAQ file is there from an earlier run, or is made by an earlier
  // article of this one.
  FaqNameHolder Holder(const std::string& group) {
    FaqNameHolder in_directory = WorkDirectoryHolder(context_, memory_, group);
    return [this, group, in_directory](std::string_view file_name) -> std::optional<std::string> {
      auto made = made_.find(Key(group, file_name));
      if (made != made_.end()) return made->second;
      return in_directory(file_name);
    };
  }

  void AddGroup(const std::string& group) {
    for (const std::string& known : groups_) {
      if (known == group) return;
    }
    groups_.push_back(group);
  }

  RunContext& context_;
  FilingMemory& memory_;
  SharedReadBuffer& buffer_;
  const HoldBackRule hold_back_;
  std::map<std::string, std::string> made_;  // group and file name: archive name
  std::vector<std::string> groups_;
};

void ReportGroup(RunContext& context, SharedReadBuffer& buffer, const std::string& group,
                 bool existing) {
  platform::Host& host = context.host;
  const RunSettings& settings = context.settings;
  ExtractEntry entry;
  EndRunWhenGiven(host, GroupEntry(context, buffer, group, &entry));
  // A run that holds back an article touches no group.
  if (context.run.HoldsBack) {
    std::string waiting = settings.FaqPath;
    if (!context.run.SpoolUnlisted) waiting += IntToText(context.run.HeldBack.Number).str();
    Record(host, "group", {group, "held", waiting, "not packed until the articles held back are filed"});
    return;
  }
  std::string work = WorkDirectoryPath(settings, group);
  if (existing && !LooksLikeWorkDirectory(host, work)) {
    Record(host, "group", {group, "not-ours", work, "left alone"});
    return;
  }
  if (entry.RefusedSettingLine > 0) {
    Record(host, "group", {group, "held", ExtractListPath(context.run.HomeDir) + ":" +
                                              std::to_string(entry.RefusedSettingLine),
                           "not packed until that refused line is mended"});
    return;
  }
  Record(host, "group", {group, existing ? "existing" : "new", entry.Path, entry.Description});
  bool old_archive = OldArchiveExists(host, entry.Path, group);
  if (settings.DelFirst && old_archive) {
    Record(host, "delete", {group, ArchiveBase(entry.Path, group) + ".*"});
  }
  if (FileExists(host, HookPath(context.run.HomeDir))) {
    Record(host, "hook", {group, platform::EnvironmentValue(host, "COMSPEC"),
                    HookArguments(settings, context.run.HomeDir, group, entry.Path)});
  }
  // COMPRESS is read in upper case; the sysop knows the file by the
  // host's spelling, the one that is started.
  std::string program(settings.CompressProgram.view());
  if (!program.empty()) program = platform::ResolveName(host, program);
  Record(host, "archiver", {group, program, ArchiverArguments(settings, group, entry.Path)});
  if (!settings.MakeTick) return;
  TicValues tic = TicValuesFor(context.host, group, entry);
  // The TIC file that would announce the archive this run makes; its
  // password is the one line a report must not show.
  tic.Replaces = true;
  tic.Time = platform::UnixTime(host);
  for (const std::string& line : MaskedTicLines(tic)) Record(host, "tic", {group, line});
}

}  // namespace

std::string ReportField(std::string_view value) {
  if (value.empty()) return "-";
  std::string field;
  for (char c : value) {
    auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7F) {
      field += '^';
      field += static_cast<char>(c ^ kControlFlip);
    } else {
      field += c;
    }
  }
  return field;
}

std::vector<std::string> ReportArticles(RunContext& context, FilingMemory& memory,
                                        SharedReadBuffer& buffer) {
  const RunState& run = context.run;
  Record(context.host, "range", {IntToText(run.FirstMessage), IntToText(run.LastMessage)});
  ArticleReport report(context, memory, buffer);
  WalkMessageRange(context, buffer,
                   [&report](MessageNumber number, bool faq, const MessageFileState& state) {
                     report.Article(number, faq, state);
                     return true;
                   });
  return report.TakeGroups();
}

void ReportGroups(RunContext& context, SharedReadBuffer& buffer,
                  const std::vector<std::string>& filed_groups) {
  if (context.run.HoldsBack) context.log.LogLine(1, NoPackingText(context.run));
  std::vector<std::string> existing;
  if (platform::Failure failure; !WorkDirectoryNames(context, &existing, &failure)) {
    context.log.LogLine(1, WithReason("Couldn't list the work directories in",
                                      context.settings.TmpPath.str(), failure));
    context.run.Incomplete = true;
  }
  std::set<std::string> seen;
  for (const std::string& group : existing) {
    // What a packed group leaves of others' entries: a run passes it over,
    // unless tonight's filing puts work into it.
    WorkDirectoryKind kind;
    if (ClassifyWorkDirectory(context.host, WorkDirectoryPath(context.settings, group), &kind) ==
            platform::kNoError &&
        kind == WorkDirectoryKind::kNothingToPack) {
      continue;
    }
    seen.insert(UpperText(group).str());
    ReportGroup(context, buffer, group, true);
  }
  for (const std::string& group : filed_groups) {
    if (seen.insert(UpperText(group).str()).second) ReportGroup(context, buffer, group, false);
  }
}
