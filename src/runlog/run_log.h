// The levelled run log. One file collects the runs of many days: each run
// adds a dated opening line, its messages and a separator at the end. Every
// message line carries a level mark and the time of day and is wrapped at 80
// columns; lines above the configured level are not written. The same log,
// opened on another name at level 0, writes ERROR.LOG.
#pragma once

#include <cstdint>

#include "common/path_text.h"
#include <string_view>

#include "common/short_string.h"
#include "common/text_file.h"

class RunLog {
 public:
  /// A log that writes its file, and reads the clock, through `host`.
  explicit RunLog(platform::Host& host) : host_(&host), file_(host) {}
  virtual ~RunLog() = default;

  /// Appends to the log or creates it with its header lines, then writes
  /// the date line. Afterwards IsOpen tells whether the log can be written;
  /// when it cannot, the failure that closed it is returned (that of the
  /// create, or of a first write).
  platform::Failure OpenRunLog(std::string_view file_name, std::uint8_t level,
                               std::string_view title);

  /// Writes `text` whole, wrapped to 80 columns over as many lines as it
  /// needs, when `level` is at most the log's level and the log is open:
  /// a line breaks after its last blank within the 69 columns after the
  /// mark and the time, and a word longer than that is broken at the 69th
  /// and goes on in the next line. An empty text writes nothing. A text of
  /// level 0 or 1 also goes to standard error, whole, whatever the level
  /// and whether or not the log is open.
  void LogLine(int level, std::string_view text);

  void WriteSeparatorLine();
  void WriteEmptyLine();

  /// Closes the file; any error of the close is dropped.
  void CloseRunLog();

  /// Sends the lines of `level` and below to the console as "log", a tab,
  /// the level, a tab and the text, without a file; IsOpen stays false.
  /// A run that writes nothing (-Report) shows its log this way.
  void ShowOnConsole(std::uint8_t level);

  bool IsOpen() const { return is_open_; }
  std::uint8_t Level() const { return level_; }
  const PathText& FileName() const { return file_name_; }

 protected:
  /// Writes the header line of a newly created log file.
  virtual void WriteLogHeader();

  /// Writes one line; a failed write closes the log. False when it failed.
  bool WriteRawLine(std::string_view line);

  const Text& Title() const { return title_; }

 private:
  platform::Host& host() const { return *host_; }
  // Of an open: no failure when the log is open, else what closed it.
  platform::Failure OpenFailure() const;

  platform::Host* host_;
  TextWriter file_;
  PathText file_name_;
  std::uint8_t level_ = 0;
  bool is_open_ = false;
  bool on_console_ = false;
  Text title_;
};

/// "07" for 7; larger numbers keep all their digits.
Text TwoDigits(int value);

/// The current time as HH:MM:SS, by the clock of `host`.
Text TimeText(platform::Host& host);

/// The current date as "Sun, 05 Jun 1994", by the clock of `host`.
Text DateText(platform::Host& host);

