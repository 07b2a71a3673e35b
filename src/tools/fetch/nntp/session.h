// The client's state and the steps every command shares: sending a line,
// reading a reply, turning a failure of the connection into an outcome.
// Private to the client.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/door.h"
#include "tools/fetch/nntp/nntp_client.h"
#include "tools/fetch/nntp/response_reader.h"

namespace nntp {

struct Reply {
  int code = 0;
  std::string line;  ///< the whole status line, for reasons
};

struct Client::Session {
  Session(net::Door& door_in, ServerAccess access_in);

  net::Door& door;
  ServerAccess access;
  std::unique_ptr<net::Connection> connection;
  ResponseReader reader;
  std::vector<std::string> capabilities;  ///< upper-case labels with their arguments
  bool capabilities_known = false;
  bool mode_reader_sent = false;
  bool authenticated = false;
  std::string group;  ///< the group selected last, sent again after a new login
  bool over_unsupported = false;
  bool xover_unsupported = false;

  /// Sends `line` and CR LF. No reason quotes a line sent, so the
  /// password never reaches one.
  Outcome Send(const std::string& line);
  /// Sends `commands` (each line ending in CR LF) in one write. A failure
  /// leaves the connection open, so that what the server answered before
  /// it closed can still be read; the caller ends it with Broken.
  Outcome SendPipelined(const std::string& commands);
  /// Reads one status line into `reply`; a failure closes the connection.
  Outcome Receive(Reply& reply);
  /// Send then Receive.
  Outcome Command(const std::string& line, Reply& reply);
  /// Reads a data block into `decoder`; a failure closes the connection.
  Outcome ReceiveBlock(BlockDecoder& decoder, const std::string& what);

  /// A failure that leaves the connection unusable: it is closed.
  Outcome Broken(Status status, std::string reason);
  Outcome FromIo(const net::IoResult& io);

  /// CAPABILITIES: labels, or none known after a 500 or 501.
  Outcome ReadCapabilities();
  bool HasCapability(const std::string& label) const;
  /// Whether a capability line `label` lists `argument`.
  bool HasCapabilityArgument(const std::string& label, const std::string& argument) const;

  Outcome ModeReader();
  Outcome StartTls();
  /// AUTHINFO USER/PASS, then CAPABILITIES again.
  Outcome LogIn();
  /// After a 480: log in again and select the group again.
  Outcome LogInAgain();
};

/// A server's line as a log may show it: at most 200 characters, in
/// quotes, control characters shown as '?', so that a reply cannot move a
/// terminal's cursor.
std::string Quoted(const std::string& line);

/// The Message-ID of an article's header (the first Message-ID line,
/// unfolded and trimmed), or empty.
std::string HeaderMessageId(const std::string& text);

}  // namespace nntp
