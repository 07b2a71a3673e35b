// What the fetcher does to its spool outside fetching: the repair at
// start-up of what a crash left, and the expiry of old articles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "spool/spool_writer.h"
#include "tools/fetch/fetch_state.h"

/// The Message-ID of an article's header ("Message-ID:" in any case, the
/// value without the blanks around it); empty when its header has none.
std::string HeaderMessageId(std::string_view article);

struct RepairResult {
  int temporaries_removed = 0;
  int articles_taken_in = 0;  // spool articles above the history's number
  bool ok = true;
  std::string problem;  // when not ok
};

/// Removes the temporaries a crashed fetch left in the spool, and takes
/// into the history the Message-ID of every article numbered above
/// state.SpoolHigh() (linked after the history was last written, or put
/// there by another writer); SpoolHigh becomes the highest number there.
RepairResult RepairSpool(platform::Host& host, spool::SpoolWriter& writer, FetchState& state);

struct ExpiryResult {
  int removed = 0;
  bool ok = true;
  std::string problem;
};

/// Removes the numbered articles of `directory` that changed more than
/// `keep_days` days before `now` (seconds since 1970) and are numbered at
/// or below `last_check` (read by talvorn already). The highest number
/// there is never removed, so that numbering never starts again below
/// what talvorn has read.
ExpiryResult ExpireArticles(platform::Host& host, std::string_view directory, int keep_days,
                            std::int64_t last_check, std::int64_t now);
