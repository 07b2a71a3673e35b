// A client test against the scripted server: the scenario written to a
// fresh directory, the server started on it, the commands it received
// read back from its log.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fetch/scripted_server.h"
#include "net/door.h"
#include "net/net_calls.h"
#include "support/temp_dir.h"
#include "tools/fetch/nntp/nntp_client.h"

class NntpClientTest : public ::testing::Test {
 protected:
  /// Writes `scenario` (JSON) and starts a server on it.
  void Start(const std::string& scenario);
  /// Rewrites the scenario; the server reads it at the next connection.
  void Rewrite(const std::string& scenario);

  /// Plain access to the server, long timeouts.
  nntp::ServerAccess Access() const;

  /// The commands the server received, as "plain COMMAND" or "tls COMMAND",
  /// in order, over all connections.
  std::vector<std::string> Commands() const;
  /// How many received commands begin with `prefix` (after plain/tls).
  int CountCommands(const std::string& prefix) const;

  /// Fetches `numbers`, collecting what the sink is handed.
  std::vector<nntp::Article> Fetch(nntp::Client& client, const std::vector<std::uint64_t>& numbers,
                                   nntp::Outcome* outcome = nullptr);

  ScopedTempDir dir;
  net::Door door;
  std::unique_ptr<ScriptedNntpServer> server;
};

/// The scenario's "groups" member for the torn-read tests: group "g" with
/// article 1 of dot-stuffed lines and lines of 100,000 characters, whose
/// stored text goes to `*expected`, and article 2, short.
std::string TornArticleGroups(std::string* expected);

/// A recv that gives at most `piece_size` bytes a call.
extern std::size_t piece_size;
ssize_t TornRecv(int fd, void* buffer, size_t size, int flags);

/// Fetches articles 1 and 2 of TornArticleGroups in a session of its own
/// and checks them.
void ExpectTornArticles(net::Door& door, const nntp::ServerAccess& access,
                        const std::string& expected);

/// A poll that waits at most 250 ms, whatever it is asked: a stalled server
/// shows as a time-out without a test waiting the configured seconds.
int ShortPoll(pollfd* fds, nfds_t count, int timeout_ms);
