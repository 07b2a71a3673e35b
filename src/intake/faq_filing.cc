// FAQ filing.
//
// The file name comes from the archive name, which anyone on the network
// can write, and a short name keeps characters such as "*" and "?". So the
// FAQ file is only ever named exactly: existence, deletion and the copy use
// the platform's exact-name calls, never a pattern, or the archive name x/*
// would delete every FAQ of its group.
#include "intake/faq_filing.h"

#include <string>

#include "common/exit_codes.h"
#include "common/text.h"
#include "common/types.h"
#include "config/settings.h"
#include "intake/extract_list.h"
#include "intake/name_mapping.h"
#include "intake/text_appends.h"
#include "intake/work_directory.h"
#include "platform/platform.h"
#include "runlog/run_log.h"

namespace {

constexpr char kSeparator = platform::kPathSeparator;

// The message file is one exact name (FAQPATH and a number).
void DeleteHandledMessage(std::string_view message_file) {
  if (platform::DeleteFile(message_file) != platform::kNoError) {
    LogLine(1, "LowSpace: Couldn't delete ignored file.");
  }
}

// The entries of a FAQ file new in the directory.
void AddFaqEntries(const std::string& directory, std::string_view file_name) {
  if (Settings.Make4Dos) {
    AppendDescription(InDirectory(directory, "DESCRIPT.ION"), file_name,
                      CurrentMessage.Subject);
  }
  std::string padded(file_name);
  if (padded.size() < kContentsNameWidth) padded.resize(kContentsNameWidth, ' ');
  AppendDescription(InDirectory(directory, "CONTENTS.$$$"), padded,
                    CurrentMessage.Subject);
}

// Deletes the FAQ file of an earlier message; the run cannot go on when it
// stays, as its contents and description entries would then be wrong.
void DeleteOldFaq(const std::string& target, std::string_view file_name) {
  if (platform::DeleteFile(target) != platform::kNoError) {
    LogLine(0, "Couldn't delete old file!");
    platform::EndProgram(kExitOldFaqNotDeleted);
  }
  std::string text = "Replaced " + CurrentMessage.Group + kSeparator;
  text += file_name;
  text += " with newer version.";
  LogLine(2, text);
}

enum class FaqFileState { kNew, kReplaced, kCannotMake };

// One look-up of the FAQ file both finds an older one and creates the new
// one: in a group of many FAQs a case-blind look-up of a name that is not
// there yet may read the whole directory, so this is the filing's largest
// cost (the platform skips the reading where it knows no name there has a
// lower-case letter, as the program writes only upper-case ones). A new
// file is left open in `*out`; an older one is deleted.
FaqFileState LookUpFaqFile(TextWriter* out, const std::string& target,
                           std::string_view file_name) {
  bool created = false;
  if (OpenForAppend(out, target, &created) == platform::kNoError && created) {
    return FaqFileState::kNew;
  }
  out->Close();
  if (!EntryExists(target)) return FaqFileState::kCannotMake;
  DeleteOldFaq(target, file_name);
  return FaqFileState::kReplaced;
}

// Writes the message body into the FAQ file, and the entries of a new
// one. A body that turns out empty leaves no FAQ file. True when the body
// is in it (or there is none).
bool WriteFaqFile(const std::string& directory, std::string_view file_name,
                  std::string_view message_file) {
  std::string target = InDirectory(directory, file_name);
  char buffer[kAppendBufferSize];
  TextWriter out(buffer, sizeof buffer);
  FaqFileState state = LookUpFaqFile(&out, target, file_name);
  if (state != FaqFileState::kReplaced) AddFaqEntries(directory, file_name);

  TextCopy body;
  bool opened = body.Open(message_file, true);
  if (!opened || body.AtEnd()) {
    if (state == FaqFileState::kNew) {  // take back the file just made
      out.Close();
      platform::DeleteFile(target);
    }
    if (!opened) CannotOpenSource(message_file);
    return !body.Failed();
  }
  if (state == FaqFileState::kCannotMake) return false;
  if (state == FaqFileState::kReplaced && out.Create(target) != platform::kNoError) {
    return false;
  }
  return body.CopyTo(&out);
}

}  // namespace

ShortString<12> FaqFileName(std::string_view archive_name) {
  std::string name(UpperText(FileNameFromArchiveName(UpperText(archive_name))).view());
  // A NUL would end the name on the host and so name another file.
  for (char& c : name) {
    if (c == '\0') c = '_';
  }
  return name + ".FAQ";
}

FilingDecision DecideFiling(std::string_view archive_name) {
  FilingDecision decision;
  MatchExtractLine(archive_name, &decision.Match);
  const Text& group = decision.Match.Group;
  if (group.empty()) return decision;
  if (group[0] == '!') {
    decision.Result = FileFaqResult::Ignored;
    return decision;
  }
  decision.Result = FileFaqResult::Filed;
  decision.FileName = FaqFileName(archive_name);
  return decision;
}

FileFaqResult FileFaq(std::string_view message_file) {
  CurrentMessage.Group = "";
  FilingDecision decision = DecideFiling(CurrentMessage.ArchiveName);
  if (decision.Result == FileFaqResult::Unknown) return decision.Result;
  if (decision.Result == FileFaqResult::Ignored) {
    if (Settings.LowSpace) DeleteHandledMessage(message_file);
    return decision.Result;
  }
  CurrentMessage.Group = decision.Match.Group;
  std::string directory = WorkDirectoryPath(decision.Match.Group);
  PrepareWorkDirectory(directory, decision.Match.Description);

  bool copied = WriteFaqFile(directory, decision.FileName, message_file);
  if (Settings.LowSpace) {
    if (copied) {
      DeleteHandledMessage(message_file);
    } else {
      LogLine(1, "LowSpace: Kept " + std::string(message_file) + ", FAQ not written.");
    }
  }
  return FileFaqResult::Filed;
}
