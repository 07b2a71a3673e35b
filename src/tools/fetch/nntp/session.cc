// Commands and replies, CAPABILITIES, MODE READER, STARTTLS and AUTHINFO.
#include "tools/fetch/nntp/session.h"

#include <algorithm>
#include <cctype>

namespace nntp {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// RFC 3977 3.2: three digits, then a space or the end.
bool ParseCode(const std::string& line, int& code) {
  // "200" and "200 ready" pass; "2000" fails on its fourth character, and 600 on the range check
  // at the end.
  if (line.size() < 3 || (line.size() > 3 && line[3] != ' ')) return false;
  code = 0;
  for (int i = 0; i < 3; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
    code = code * 10 + (line[i] - '0');
  }
  return code >= 100 && code <= 599;
}

bool HasLineBreakOrNul(const std::string& text) {
  // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

// The reader looks up connection at each read instead of holding it, so one reader serves whatever
// connection is set at the time. The lambda captures this, so the session must stay at its
// address.
Client::Session::Session(net::Door& door_in, ServerAccess access_in)
    : door(door_in), access(std::move(access_in)), reader([this](std::span<char> buffer) {
        if (!connection) {
          net::IoResult closed;
          closed.status = net::IoStatus::kClosed;
          closed.reason = "not connected";
          return closed;
        }
        return connection->Read(buffer);
      }) {}

// Ends the session on a failure: dropping the connection makes later sends and receives return
// "not connected", and clearing the reader keeps leftover bytes from being taken for replies on a
// later connection. The capability list, group and mode_reader_sent stay as they were.
Outcome Client::Session::Broken(Status status, std::string reason) {
  connection.reset();
  reader.Clear();
  authenticated = false;
  return Outcome{status, std::move(reason)};
}

Outcome Client::Session::FromIo(const net::IoResult& io) {
  switch (io.status) {
    case net::IoStatus::kOk:
      return Outcome{};
    case net::IoStatus::kTimeout:
      return Broken(Status::kTimeout, io.reason);
    case net::IoStatus::kTlsFailed:
      return Broken(Status::kTlsFailed, io.reason);
    case net::IoStatus::kClosed:
    case net::IoStatus::kFailed:
      break;
  }
  return Broken(Status::kConnectionLost, io.reason);
}

Outcome Client::Session::Send(const std::string& line) {
  if (!connection) return Outcome{Status::kConnectionLost, "not connected"};
  return FromIo(connection->Write(line + "\r\n"));
}

// Unlike Send, a failed write leaves the connection and the reader's buffer alone, so replies that
// have already arrived can still be read. The commands go out as given and must carry their own CR
// LF.
Outcome Client::Session::SendPipelined(const std::string& commands) {
  if (!connection) return Outcome{Status::kConnectionLost, "not connected"};
  net::IoResult io = connection->Write(commands);
  if (io.ok()) return Outcome{};
  return Outcome{io.status == net::IoStatus::kTimeout ? Status::kTimeout : Status::kConnectionLost,
                 io.reason};
}

Outcome Client::Session::Receive(Reply& reply) {
  if (!connection) return Outcome{Status::kConnectionLost, "not connected"};
  switch (reader.ReadStatusLine(reply.line)) {
    case ReadStatus::kOk:
      break;
    case ReadStatus::kTooLong:
      return Broken(Status::kProtocolError, "a reply line over 512 octets");
    case ReadStatus::kBadLine:
      return Broken(Status::kProtocolError, "a reply line with a bare LF or a NUL");
    case ReadStatus::kBadBlock:  // not from a status line
    case ReadStatus::kIoFailed:
      return FromIo(reader.io());
  }
  if (!ParseCode(reply.line, reply.code))
    return Broken(Status::kProtocolError, "a reply without a status code: " + Quoted(reply.line));
  return Outcome{};
}

Outcome Client::Session::Command(const std::string& line, Reply& reply) {
  Outcome sent = Send(line);
  if (!sent.ok()) return sent;
  return Receive(reply);
}

Outcome Client::Session::ReceiveBlock(BlockDecoder& decoder, const std::string& what) {
  switch (reader.ReadBlock(decoder)) {
    case ReadStatus::kOk:
      return Outcome{};
    case ReadStatus::kBadBlock:
      return Broken(Status::kProtocolError, what + ": " +
                                                (decoder.state() == BlockDecoder::State::kNul
                                                     ? "a NUL in the data"
                                                     : "a line ended by a bare LF"));
    case ReadStatus::kIoFailed: {
      Outcome failed = FromIo(reader.io());
      // FromIo has closed the connection by now; only the reason is reworded, and the status still
      // tells a timeout from a lost connection.
      failed.reason = what + " cut off: " + failed.reason;
      return failed;
    }
    case ReadStatus::kTooLong:
    case ReadStatus::kBadLine:
      break;
  }
  return Broken(Status::kProtocolError, what + ": unreadable data");
}

Outcome Client::Session::ReadCapabilities() {
  // Old labels go first, so that a failure or a refusal leaves none behind. capabilities_known
  // tells an empty list from no list at all.
  capabilities.clear();
  capabilities_known = false;
  Reply reply;
  Outcome asked = Command("CAPABILITIES", reply);
  if (!asked.ok()) return asked;
  if (reply.code != 101) return Outcome{};  // 500/501: an older server; fall back
  BlockDecoder block(1 << 20);
  Outcome read = ReceiveBlock(block, "CAPABILITIES");
  if (!read.ok()) return read;
  if (block.too_large()) return Broken(Status::kProtocolError, "CAPABILITIES list too long");
  std::string& text = block.text();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty()) capabilities.push_back(Upper(line));
    start = end + 1;
  }
  capabilities_known = true;
  return Outcome{};
}

// The label must start the line and be followed by a blank or the end, so READER matches neither
// MODE-READER nor READERS.
bool Client::Session::HasCapability(const std::string& label) const {
  return std::any_of(capabilities.begin(), capabilities.end(), [&](const std::string& line) {
    return line == label || line.rfind(label + " ", 0) == 0 || line.rfind(label + "\t", 0) == 0;
  });
}

// Walks the blank-separated words after the label. For label OVER and argument MSGID, the line
// "OVER MSGID" gives at 5 and end 10, and those five characters match.
bool Client::Session::HasCapabilityArgument(const std::string& label,
                                            const std::string& argument) const {
  for (const std::string& line : capabilities) {
    if (line.rfind(label + " ", 0) != 0) continue;
    std::size_t at = label.size();
    while (at < line.size()) {
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
      std::size_t end = at;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
      if (line.compare(at, end - at, argument) == 0) return true;
      at = end;
    }
  }
  return false;
}

// A server that lists READER already reads; one that lists MODE-READER, or
// one that did not answer CAPABILITIES, is asked to switch.
Outcome Client::Session::ModeReader() {
  if (mode_reader_sent) return Outcome{};
  bool wanted =
      capabilities_known ? HasCapability("MODE-READER") && !HasCapability("READER") : true;
  if (!wanted) return Outcome{};
  // Set before sending, so the command counts as used whatever the server answers.
  mode_reader_sent = true;
  Reply reply;
  Outcome asked = Command("MODE READER", reply);
  if (!asked.ok()) return asked;
  if (reply.code == 502) return Broken(Status::kBusy, "no reading service: " + Quoted(reply.line));
  // 200/201; an old server's 500 means it always reads.
  if (capabilities_known && (reply.code == 200 || reply.code == 201)) return ReadCapabilities();
  return Outcome{};
}

Outcome Client::Session::StartTls() {
  // With no capability list known, STARTTLS is tried anyway and the reply decides.
  if (capabilities_known && !HasCapability("STARTTLS"))
    return Broken(Status::kTlsFailed, "the server does not offer STARTTLS");
  Reply reply;
  Outcome asked = Command("STARTTLS", reply);
  if (!asked.ok()) return asked;
  if (reply.code != 382)
    return Broken(Status::kTlsFailed, "STARTTLS refused: " + Quoted(reply.line));
  // Anything the server sent after its 382 came before the handshake and
  // is not to be believed.
  reader.Clear();
  net::TlsSettings tls{access.host, access.ca_file};
  // A failure here closes the connection, so the session cannot go on in plain text.
  Outcome secured = FromIo(connection->StartTls(tls));
  if (!secured.ok()) return secured;
  // The labels read before the handshake came unprotected and may differ inside TLS, so they are
  // replaced.
  return ReadCapabilities();
}

// Needs an open connection. The settings are checked before anything is sent: a missing user
// leaves the connection open, while the failures after that close it.
Outcome Client::Session::LogIn() {
  if (access.user.empty())
    return Outcome{Status::kAuthNeeded, "the server asks for a login and no user is set"};
  if (!connection->secure() && !access.plain_login)
    return Broken(Status::kEncryptionNeeded,
                  "refusing to send the password without TLS (plain_login is not set)");
  // A line break inside either value would end the command early and send the rest as a command of
  // its own.
  if (HasLineBreakOrNul(access.user) || HasLineBreakOrNul(access.password))
    return Broken(Status::kAuthRefused, "the user name or the password holds a line break");
  Reply reply;
  Outcome asked = Command("AUTHINFO USER " + access.user, reply);
  if (!asked.ok()) return asked;
  // A server content with the name alone answers 281 at once, and PASS is skipped.
  if (reply.code == 381) {
    asked = Command("AUTHINFO PASS " + access.password, reply);
    if (!asked.ok()) return asked;
  }
  switch (reply.code) {
    case 281:
      authenticated = true;
      return ReadCapabilities();
    case 483:
      return Broken(Status::kEncryptionNeeded,
                    "the server wants TLS for AUTHINFO: " + Quoted(reply.line));
    case 481:
    case 482:
    case 502:
      return Broken(Status::kAuthRefused, "login refused: " + Quoted(reply.line));
    default:
      return Broken(Status::kUnexpected, "AUTHINFO answered " + Quoted(reply.line));
  }
}

// Logs in on a session already under way, then selects the remembered group again so that article
// numbers keep referring to it. With no group there is nothing to restore. A refused GROUP leaves
// the connection open and logged in.
Outcome Client::Session::LogInAgain() {
  authenticated = false;
  Outcome logged = LogIn();
  if (!logged.ok() || group.empty()) return logged;
  Reply reply;
  Outcome selected = Command("GROUP " + group, reply);
  if (!selected.ok()) return selected;
  if (reply.code != 211)
    return Outcome{reply.code == 411 ? Status::kNoSuchGroup : Status::kUnexpected,
                   "GROUP " + group + " after a new login: " + Quoted(reply.line)};
  return Outcome{};
}

// A server's line as a log may show it: shortened, control characters
// made visible as '?', so that a reply cannot move a terminal's cursor.
std::string Quoted(const std::string& line) {
  // The cut to 200 bytes comes before the replacement. An escape sequence such as ESC [2J shows as
  // ?[2J, while bytes from 0x80 up pass unchanged.
  std::string shown = line.substr(0, 200);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return "\"" + shown + "\"";
}

// Scans lines up to the first empty one and takes the first Message-ID field, in any letter case.
// Continuation lines are joined on: "Message-ID:" followed by " <a@b>" starts as an empty value,
// grows to " <a@b>" and returns "<a@b>" after trimming. No such field, or a blank one, gives an
// empty string.
std::string HeaderMessageId(const std::string& text) {
  std::size_t start = 0;
  std::string value;
  bool in_id = false;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (line.empty()) break;  // the end of the header
    bool continued = line[0] == ' ' || line[0] == '\t';
    if (in_id && continued) {
      value.append(line);
    } else if (in_id) {
      break;
    } else if (!continued && line.size() >= 11 &&
               Upper(std::string(line.substr(0, 11))) == "MESSAGE-ID:") {
      in_id = true;
      value.assign(line.substr(11));
    }
    start = end + 1;
  }
  std::size_t first = value.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  std::size_t last = value.find_last_not_of(" \t");
  return value.substr(first, last - first + 1);
}

}  // namespace nntp
