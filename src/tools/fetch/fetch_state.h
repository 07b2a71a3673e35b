// What the fetcher remembers between runs, in one file of the home
// directory (FETCH.DAT): per server and group the mark (the highest
// article number taken care of), and the history of the Message-IDs in the
// spool, so that an article reaching the spool twice (a cross-post, a
// second server, a rerun after a crash) is stored once. Message-IDs are
// compared octet for octet.
//
// The file is a run of checked records, each the whole marks and spool
// number and the Message-IDs remembered since the record before, ended by
// a line with the CRC-32 of the record's text. A batch appends one record,
// so that its write does not grow with the history; a record a crash tore
// fails its check and is dropped with what follows it (the state is then
// the one before that batch, as if its write had not happened), and the
// next write cuts it off. Now and then the file is written afresh as one
// record, in one step. Making it durable is the caller's (one sync per
// batch, with the articles').
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tools/fetch/message_id_history.h"

class FetchState {
 public:
  /// The mark of `group` on `server`; false when there is none (a group
  /// never fetched from there).
  bool Mark(std::string_view server, std::string_view group, std::uint64_t* mark) const;
  void SetMark(std::string_view server, std::string_view group, std::uint64_t mark);

  bool Knows(std::string_view message_id) const;
  /// Adds a Message-ID; an empty one, one with a line end or a NUL in it,
  /// or one known already, is not added (false).
  bool Remember(std::string_view message_id);
  std::size_t HistorySize() const { return history_.size(); }

  /// The highest spool number whose article the history takes in.
  std::int64_t SpoolHigh() const { return spool_high_; }
  void SetSpoolHigh(std::int64_t number) { spool_high_ = number; }

  /// The file's text, written afresh as one record.
  std::string Text() const;

  /// Reads `text`; false, with `*problem` as "line N: what", when a line
  /// does not read as written. From the first record cut off or failing
  /// its check on, the records are dropped.
  bool Parse(std::string_view text, std::string* problem);
  /// The same from a source that hands each line to a sink, without its
  /// line end (`ended` false for a last piece without one), and says
  /// whether it could; it is called twice. False with `*problem` empty
  /// when the source could not.
  using LineSink = std::function<void(std::string_view line, bool ended)>;
  using LineSource = std::function<bool(const LineSink& each)>;
  bool Parse(const LineSource& source, std::string* problem);

  /// Where the file read or last written ends in records that passed their
  /// check, and how many of the history's IDs it holds; 0 and false
  /// (written afresh next) until it was read or written in records.
  struct OnDisk {
    bool in_records = false;
    bool torn_tail = false;  // bytes after the last good record
    std::uint64_t good_bytes = 0;
    std::size_t ids = 0;
  };
  const OnDisk& on_disk() const { return on_disk_; }
  void SetOnDisk(const OnDisk& on_disk) { on_disk_ = on_disk; }
  /// A record of the marks, the spool number and the IDs from the
  /// `first_id`th on, with its check line.
  std::string Record(std::size_t first_id) const;
  /// The bytes a file written afresh would have, about.
  std::uint64_t FreshBytes() const;

 private:
  bool ReadLine(std::string_view line, bool apply);

  std::map<std::string, std::uint64_t> marks_;  // "server group"
  MessageIdHistory history_;  // in the order remembered
  OnDisk on_disk_;
  std::int64_t spool_high_ = 0;
};

/// Reads the state file `path` into `*state`; a missing file is an empty
/// state. False, with `*problem` ("path:line: what" or the host's
/// reason), when it cannot be read or does not read as written.
bool ReadFetchState(platform::Host& host, std::string_view path, FetchState* state,
                    std::string* problem);

/// Writes `state` to `path`: a record of what changed appended to the file
/// as read or last written, or, when there is no such file or it has grown
/// to twice what a fresh one would be, the whole state as one record in
/// one step (a temporary beside it, then put over it). The failure of the
/// first call that failed; the file then reads as the state it held.
platform::Failure WriteFetchState(platform::Host& host, std::string_view path,
                                  FetchState& state);
