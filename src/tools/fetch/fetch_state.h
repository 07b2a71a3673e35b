// What the fetcher remembers between runs, in one file of the home
// directory (FETCH.DAT): per server and group the mark (the highest
// article number taken care of), and the history of the Message-IDs in the
// spool, so that an article reaching the spool twice (a cross-post, a
// second server, a rerun after a crash) is stored once. Message-IDs are
// compared octet for octet. The file is replaced in one step; making it
// durable is the caller's (one sync per batch, with the articles').
#pragma once

#include <cstdint>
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

  /// The file's text.
  std::string Text() const;

  /// Reads `text`; false, with `*problem` as "line N: what", when a line
  /// does not read as written.
  bool Parse(std::string_view text, std::string* problem);

 private:
  std::map<std::string, std::uint64_t> marks_;  // "server group"
  MessageIdHistory history_;  // in the order remembered
  std::int64_t spool_high_ = 0;
};

/// Reads the state file `path` into `*state`; a missing file is an empty
/// state. False, with `*problem` ("path:line: what" or the host's
/// reason), when it cannot be read or does not read as written.
bool ReadFetchState(platform::Host& host, std::string_view path, FetchState* state,
                    std::string* problem);

/// Writes `state` to `path` in one step: a temporary beside it, then put
/// over it. The error of the first call that failed; the old file stays.
platform::DosError WriteFetchState(platform::Host& host, std::string_view path,
                                   const FetchState& state);
