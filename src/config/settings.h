// The settings of a run, read from the configuration file by LoadSettings
// and written back by SaveSettings. Fields are named after their keys.
#pragma once

#include <cstdint>

#include "common/path_text.h"
#include "common/short_string.h"

/// CHILDTIME when the configuration does not set it: a hung archiver ends
/// the night's wait after an hour.
inline constexpr std::uint32_t kDefaultChildTime = 3600;

struct RunSettings {
  PathText FaqPath;             // FAQPATH: the numbered message files
  PathText TmpPath;             // TMPPATH: one work directory per group
  PathText OutPath;             // OUTPATH: where the archives go
  std::int32_t LastCheck = 0;   // LASTCHECK: highest number of the last run
  std::int16_t OkValue = 0;     // OKVALUE: the archiver's success code
  // CHILDTIME: the seconds a child (archiver, DOFAQS.BAT) may run before
  // it is ended with its process group; 0 for no limit.
  std::uint32_t ChildTime = kDefaultChildTime;
  std::uint8_t LogLevel = 0;    // LOGLEVEL: 0..6
  PathText LogFile;             // LOGFILE: in the home directory
  PathText Unknown;             // UNKNOWN: list of unmatched archive names
  bool Make4Dos = false;        // MAKE4DOS: DESCRIPT.ION files
  bool MakeDiz = false;         // MAKEDIZ: FILE_ID.DIZ files
  bool BufferIo = false;        // BUFFERIO: the shared 513-byte read buffer
  bool DelFirst = false;        // DELFIRST: delete the old archive first
  bool DoSort = false;          // DOSORT: sort the contents lists
  bool LowSpace = false;        // LOWSPACE: delete handled messages
  bool MakeTick = false;        // MAKETICK: write TIC files
  ShortString<80> TickNode;     // TICKNODE
  ShortString<80> TickPw;       // TICKPW
  ShortString<80> TickArea;     // TICKAREA
  bool TickSha256 = false;      // TICKSHA256: a "Sha256 " line in TIC files
  ShortString<12> Charset;      // CHARSET: "" as written, "CP437" converts
  PathText CompressProgram;     // first word of COMPRESS, found on PATH
  PathText CompressArgs;        // the rest of COMPRESS
  // COMPRESS as it was read: written back whole when the program was not
  // found, so that the configured archiver is not lost from the file, and
  // its program word written back as it stands otherwise.
  PathText CompressAsRead;
};

