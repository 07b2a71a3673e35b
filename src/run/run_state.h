// Types shared by the whole main program: message numbers, the run state of
// the driver and the message being handled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/number_bitmap.h"
#include "common/path_text.h"
#include "common/short_string.h"

/// Names a message file: the number in decimal, without leading zeros and
/// without extension.
using MessageNumber = std::int32_t;

/// An article that runs held back (not read, or not filed, with LASTCHECK
/// kept below it), and how many runs in a row did so; 0 runs: none.
struct HeldBackArticle {
  MessageNumber Number = 0;
  int Runs = 0;
};

/// The switches of the command line, read once as the run begins.
struct RunSwitches {
  bool Help = false;  // -? (and -h, /h, --help)
  bool Rescan = false;
  bool Report = false;
  bool Check = false;
  bool DelLogs = false;
  bool NoSearch = false;
  bool NoClean = false;
  bool KeepCfg = false;
  bool CfgGiven = false;
  ShortString<127> CfgValue;  // after "CFG=", as typed
};

/// Run-wide state that the driver's run owns and hands down.
struct RunState {
  RunSwitches Switches;
  PathText HomeDir;  // full path ending in the separator
  ShortString<12> CfgName = "TALVORN.CFG";
  bool Rescan = false;
  // The rescan is the program's own: the spool was found renumbered.
  bool Renumbered = false;
  MessageNumber FirstMessage = 0;
  MessageNumber LastMessage = 0;
  // When the range is sparse, the message loop takes these numbers of it
  // (those the range scan listed, ascending) instead of trying every one.
  bool SparseRange = false;
  std::vector<MessageNumber> ListedMessages;
  std::int32_t HandledCount = 0;
  // -Report: the run only says what it would do and writes no file.
  bool Report = false;
  // The spool could not be listed: no message is read, and LASTCHECK is
  // stored as it was.
  bool SpoolUnlisted = false;
  // Every number the range scan listed, ascending, when it kept them all
  // (SpoolListed); else only the lowest number present is known.
  bool SpoolListed = false;
  std::vector<MessageNumber> SpoolNumbers;
  // Every name the range scan listed under a number, directories too, as
  // bits (unless too sparse a listing dropped them): the message loop tries
  // no other number of a dense range.
  NumberBitmap SpoolPresent;
  MessageNumber SpoolLowest = 0;
  // What the previous run held back, and what this one holds back: the
  // article at which the message loop stopped filing. A night that holds
  // one back, or cannot list the spool, packs no group.
  HeldBackArticle HeldBackBefore;
  HeldBackArticle HeldBack;
  bool HoldsBack = false;
  // Something of the night was not done (a group not packed, an article
  // held back, the settings not stored): the run ends with kExitIncomplete.
  bool Incomplete = false;
};

/// The message being handled by the message loop.
struct MessageRecord {
  PathText Path;
  Text Subject;
  // The Archive-name's first 255 characters: what the name mapping, the
  // extract list and the logs are given.
  Text ArchiveName;
  // The Archive-name whole: two FAQs are the same FAQ only when all of it
  // agrees, so names that differ past the 255th character never replace
  // one another.
  std::string WholeArchiveName;
  Text Group;
};
