// talvorn-fetch: fetches the configured groups from their NNTP servers into
// talvorn's numbered spool. A thin main hands it its Host and door; tests
// call it in-process with their own.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "net/door.h"
#include "platform/host.h"

struct FetchOptions {
  bool check = false;                   // -Check: connect and report, write nothing
  std::string config_name = "FETCH.INI";
  std::chrono::milliseconds retry_pause{2000};  // before connecting again
  std::size_t batch_articles = 500;  // a crash costs at most this many; one sync each
};

/// Reads the command line of `host` (-Check, -CFG=<name>, "-" or "/", any
/// case) into `*options`. The problem in words for a switch it does not
/// know.
std::optional<std::string> ReadFetchSwitches(platform::Host& host, FetchOptions* options);

/// The whole fetch, and its exit code: 0 every group fetched; 2 the
/// configuration (or a password file, or the state file) cannot be used,
/// or a server refused the login (481); 3 some server, group or article
/// is left for the next run, the state safe; 5 another fetch or PARVOSET
/// holds the spool's lock.
int RunFetch(platform::Host& host, const FetchOptions& options, net::Door& door);
