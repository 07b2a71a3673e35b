// Types shared by the whole main program: message numbers, the run state of
// the driver and the message being handled.
#pragma once

#include <cstdint>
#include <vector>

#include "common/path_text.h"
#include "common/short_string.h"

/// Names a message file: the number in decimal, without leading zeros and
/// without extension.
using MessageNumber = std::int32_t;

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
  // Something of the night was not done (a group not packed, an article
  // held back, the settings not stored): the run ends with kExitIncomplete.
  bool Incomplete = false;
};

/// The message being handled by the message loop.
struct MessageRecord {
  PathText Path;
  Text Subject;
  Text ArchiveName;
  Text Group;
};
