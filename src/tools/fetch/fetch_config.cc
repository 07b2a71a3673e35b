#include "tools/fetch/fetch_config.h"

#include <ini.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace {

// Longer lines would be cut by the parser; they are refused instead.
constexpr int kLongestLine = 1000;

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '.' || c == '-' || c == '_' || c == '+';
}

bool IsName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), IsNameCharacter);
}

bool ReadInteger(std::string_view text, std::int64_t low, std::int64_t high,
                 std::int64_t* value) {
  if (text.empty() || text.size() > 12) return false;
  std::int64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  if (result < low || result > high) return false;
  *value = result;
  return true;
}

bool ReadYesNo(std::string_view text, bool* value) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (lower == "yes" || lower == "true" || lower == "1") {
    *value = true;
  } else if (lower == "no" || lower == "false" || lower == "0") {
    *value = false;
  } else {
    return false;
  }
  return true;
}

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (char c : text) {
    if (c == ',' || c == ' ' || c == '\t') {
      flush();
    } else {
      word += c;
    }
  }
  flush();
  return words;
}

// The parser's state between its calls: the text read line by line so that
// each key is known by its line, and what was made of it so far.
struct Reader {
  std::string_view text;
  std::size_t at = 0;
  int line = 0;
  std::string file_name;
  std::vector<std::string>* problems;
  FetchConfig config;
  std::vector<bool> server_port_given;
  std::vector<bool> server_tls_given;
  std::vector<bool> server_order_given;
  std::vector<int> group_servers_line;
  std::set<std::string> seen_keys;  // section + "\n" + key
  std::string section;              // the last one met
  std::set<std::string> sections_met;
  ServerConfig* server = nullptr;  // the entry of the section being read
  GroupConfig* group = nullptr;
  std::string_view key, value;     // the key = value line being read


  void Problem(int at_line, const std::string& what) {
    std::string where = at_line > 0 ? ":" + std::to_string(at_line) : "";
    problems->push_back(file_name + where + ": " + what);
  }
};

char* NextLine(char* buffer, int size, void* stream) {
  Reader& reader = *static_cast<Reader*>(stream);
  if (reader.at >= reader.text.size()) return nullptr;
  std::size_t end = reader.text.find('\n', reader.at);
  std::size_t stop = end == std::string_view::npos ? reader.text.size() : end + 1;
  std::string_view line = reader.text.substr(reader.at, stop - reader.at);
  reader.at = stop;
  ++reader.line;
  if (line.size() + 1 > static_cast<std::size_t>(size) ||
      line.find('\0') != std::string_view::npos) {
    reader.Problem(reader.line, "line too long or holding a NUL");
    line = "\n";  // read as an empty line
  }
  std::memcpy(buffer, line.data(), line.size());
  buffer[line.size()] = '\0';
  return buffer;
}

// Makes the entry of a section when its first key is met; what is wrong
// with a section's header is found by CheckSectionHeaders, on its line.
void NoteSection(Reader& r, std::string_view section) {
  if (section == r.section) return;
  r.section = std::string(section);
  r.sections_met.insert(r.section);
  r.server = nullptr;
  r.group = nullptr;
  if (section.starts_with("server ")) {
    std::string name(section.substr(7));
    for (std::size_t i = 0; i < r.config.servers.size(); ++i) {
      if (r.config.servers[i].name == name) r.server = &r.config.servers[i];
    }
    if (r.server != nullptr) return;
    ServerConfig server;
    server.name = name;
    server.line = r.line;
    server.order = static_cast<int>(r.config.servers.size()) + 1;
    r.config.servers.push_back(server);
    r.server = &r.config.servers.back();
    r.server_port_given.push_back(false);
    r.server_tls_given.push_back(false);
    r.server_order_given.push_back(false);
  } else if (section.starts_with("group ")) {
    std::string name(section.substr(6));
    for (std::size_t i = 0; i < r.config.groups.size(); ++i) {
      if (r.config.groups[i].name == name) r.group = &r.config.groups[i];
    }
    if (r.group != nullptr) return;
    GroupConfig group;
    group.name = name;
    group.line = r.line;
    r.config.groups.push_back(group);
    r.group = &r.config.groups.back();
    r.group_servers_line.push_back(0);
  }
}

// The value of the line being read as a whole number from `low` to `high`.
bool Integer(Reader& r, std::int64_t low, std::int64_t high, std::int64_t* out) {
  if (ReadInteger(r.value, low, high, out)) return true;
  r.Problem(r.line, "bad value for " + std::string(r.key) + ": \"" + std::string(r.value) +
                        "\" (a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high) + ")");
  return false;
}

bool FetchKey(Reader& r, std::string_view key, std::string_view value) {
  FetchConfig& c = r.config;
  std::int64_t number = 0;
  if (key == "spool") {
    c.spool = value;
  } else if (key == "keep_days") {
    if (Integer(r, 0, 100000, &number)) c.keep_days = static_cast<int>(number);
  } else if (key == "time_limit") {
    if (Integer(r, 1, 7 * 86400, &number)) c.time_limit = static_cast<int>(number);
  } else if (key == "retry_pause") {
    if (Integer(r, 0, 600, &number)) c.retry_pause = static_cast<int>(number);
  } else if (key == "log") {
    c.log = value;
  } else {
    return false;
  }
  return true;
}

bool ServerKey(Reader& r, std::string_view key, std::string_view value) {
  ServerConfig& s = *r.server;
  std::size_t index = static_cast<std::size_t>(r.server - r.config.servers.data());
  std::int64_t number = 0;
  if (key == "host") {
    if (value.empty() || value.find_first_of(" \t/") != std::string_view::npos) {
      r.Problem(r.line, "bad value for host: \"" + std::string(value) + "\"");
    }
    s.host = value;
  } else if (key == "port") {
    if (Integer(r, 1, 65535, &number)) s.port = static_cast<int>(number);
    r.server_port_given[index] = true;
  } else if (key == "tls") {
    r.server_tls_given[index] = true;
    if (value == "implicit") {
      s.tls = TlsMode::kImplicit;
    } else if (value == "starttls") {
      s.tls = TlsMode::kStartTls;
    } else if (value == "none") {
      s.tls = TlsMode::kNone;
    } else {
      r.Problem(r.line, "bad value for tls: \"" + std::string(value) +
                            "\" (implicit, starttls or none)");
    }
  } else if (key == "ca_file") {
    s.ca_file = value;
  } else if (key == "user") {
    s.user = value;
  } else if (key == "password_file") {
    s.password_file = value;
  } else if (key == "plain_login") {
    if (!ReadYesNo(value, &s.plain_login)) {
      r.Problem(r.line, "bad value for plain_login: \"" + std::string(value) + "\" (yes or no)");
    }
  } else if (key == "connections") {
    if (Integer(r, 1, 16, &number)) s.connections = static_cast<int>(number);
  } else if (key == "connect_timeout") {
    if (Integer(r, 1, 3600, &number)) s.connect_timeout = static_cast<int>(number);
  } else if (key == "timeout") {
    if (Integer(r, 1, 3600, &number)) s.timeout = static_cast<int>(number);
  } else if (key == "max_article") {
    if (Integer(r, 1, std::int64_t(1) << 30, &number)) s.max_article = number;
  } else if (key == "new_group") {
    if (Integer(r, 0, 1000000, &number)) s.new_group = static_cast<int>(number);
  } else if (key == "order") {
    if (Integer(r, 0, 1000000, &number)) s.order = static_cast<int>(number);
    r.server_order_given[index] = true;
  } else {
    return false;
  }
  return true;
}

bool GroupKey(Reader& r, std::string_view key, std::string_view value) {
  if (key != "servers") return false;
  GroupConfig& g = *r.group;
  g.servers = SplitList(value);
  r.group_servers_line[static_cast<std::size_t>(r.group - r.config.groups.data())] = r.line;
  if (g.servers.empty()) r.Problem(r.line, "servers names no server");
  return true;
}

int OnKey(void* user, const char* section, const char* name, const char* value) {
  Reader& r = *static_cast<Reader*>(user);
  std::string_view s(section), key(name), text(value);
  NoteSection(r, s);
  r.key = key;
  r.value = text;
  if (!r.seen_keys.insert(std::string(s) + "\n" + std::string(key)).second) {
    r.Problem(r.line, std::string(key) + " given twice in [" + std::string(s) + "]");
    return 1;
  }
  bool known = false;
  if (s == "fetch") {
    known = FetchKey(r, key, text);
  } else if (s.starts_with("server ")) {
    known = ServerKey(r, key, text);
  } else if (s.starts_with("group ")) {
    known = GroupKey(r, key, text);
  } else {
    if (s.empty()) r.Problem(r.line, std::string(key) + " comes before any [section]");
    return 1;  // an unknown section is named by its header's line
  }
  if (!known) r.Problem(r.line, "unknown key " + std::string(key) + " in [" + std::string(s) + "]");
  return 1;
}

// Each [section] line: its kind, its name, once only, and with a key (a
// section without one never reaches the parser's handler).
void CheckSectionHeaders(Reader& r) {
  std::set<std::string> headers;
  int line = 0;
  std::size_t at = 0;
  while (at <= r.text.size()) {
    std::size_t end = r.text.find('\n', at);
    std::string_view text = r.text.substr(at, end == std::string_view::npos ? end : end - at);
    ++line;
    std::size_t first = text.find_first_not_of(" \t");
    std::size_t close = text.find(']');
    if (first != std::string_view::npos && text[first] == '[' && close != std::string_view::npos) {
      std::string name(text.substr(first + 1, close - first - 1));
      std::string kind = name.substr(0, name.find(' ') + 1);
      std::string own = name.substr(kind.size());
      if (name != "fetch" && kind != "server " && kind != "group ") {
        r.Problem(line, "unknown section [" + name + "]");
      } else if (!headers.insert(name).second) {
        r.Problem(line, "[" + name + "] given twice");
      } else if (kind == "server " && !IsName(own)) {
        r.Problem(line, "a server's name is letters, digits and . - _ + only: [" + name + "]");
      } else if (kind == "group " && !IsName(own)) {
        r.Problem(line, "not a group name: [" + name + "]");
      } else if (name != "fetch" && r.sections_met.count(name) == 0) {
        r.Problem(line, "[" + name + "] holds no key");
      }
      for (ServerConfig& server : r.config.servers) {
        if ("server " + server.name == name && server.line > line) server.line = line;
      }
      for (GroupConfig& group : r.config.groups) {
        if ("group " + group.name == name && group.line > line) group.line = line;
      }
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
}

void CheckWhole(Reader& r) {
  FetchConfig& c = r.config;
  for (std::size_t i = 0; i < c.servers.size(); ++i) {
    ServerConfig& s = c.servers[i];
    if (s.host.empty()) r.Problem(s.line, "server " + s.name + " has no host");
    if (!r.server_tls_given[i]) {
      s.tls = r.server_port_given[i] && s.port != 563 ? TlsMode::kStartTls : TlsMode::kImplicit;
    }
    if (!r.server_port_given[i]) s.port = s.tls == TlsMode::kImplicit ? 563 : 119;
    if (!s.user.empty() && s.password_file.empty()) {
      r.Problem(s.line, "server " + s.name + " has a user but no password_file");
    }
    if (s.user.empty() && !s.password_file.empty()) {
      r.Problem(s.line, "server " + s.name + " has a password_file but no user");
    }
  }
  for (std::size_t i = 0; i < c.groups.size(); ++i) {
    const GroupConfig& g = c.groups[i];
    int line = r.group_servers_line[i] != 0 ? r.group_servers_line[i] : g.line;
    if (g.servers.empty() && r.group_servers_line[i] == 0) {
      r.Problem(g.line, "group " + g.name + " names no servers");
    }
    for (const std::string& name : g.servers) {
      if (c.FindServer(name) == nullptr) {
        r.Problem(line, "group " + g.name + " names a server that is not defined: " + name);
      }
    }
  }
  if (c.groups.empty()) r.Problem(0, "no [group ...] section: nothing to fetch");
  // The order among servers; those of equal order as in the file.
  std::stable_sort(c.servers.begin(), c.servers.end(),
                   [](const ServerConfig& a, const ServerConfig& b) { return a.order < b.order; });
}

}  // namespace

const ServerConfig* FetchConfig::FindServer(std::string_view name) const {
  for (const ServerConfig& server : servers) {
    if (server.name == name) return &server;
  }
  return nullptr;
}

FetchConfig ParseFetchConfig(std::string_view text, std::string_view file_name,
                             std::vector<std::string>* problems) {
  Reader reader;
  reader.text = text;
  reader.file_name = std::string(file_name);
  reader.problems = problems;
  // Values run to the end of the line unless a ";" or "#" after a blank
  // begins a comment; a value is never continued on the next line.
  ini_allow_multiline = false;
  ini_allow_inline_comments = true;
  static char inline_comments[] = ";#";
  ini_inline_comment_prefixes = inline_comments;
  ini_max_line = kLongestLine;
  int result = ini_parse_stream(NextLine, &reader, OnKey, &reader);
  if (result > 0) {
    problems->push_back(reader.file_name + ":" + std::to_string(result) +
                        ": not a [section] or a key = value line");
  }
  CheckSectionHeaders(reader);
  CheckWhole(reader);
  std::stable_sort(problems->begin(), problems->end(), [&](const std::string& a, const std::string& b) {
    auto line_of = [&](const std::string& p) {
      return std::atoi(p.c_str() + reader.file_name.size() + 1);
    };
    return line_of(a) < line_of(b);
  });
  return reader.config;
}

FetchConfig ReadFetchConfig(platform::Host& host, std::string_view path,
                            std::vector<std::string>* problems) {
  std::string text;
  platform::FileHandle file;
  platform::Failure failure = platform::OpenFile(host, path, platform::Access::kRead, &file);
  if (!failure.failed()) {
    char buffer[8192];
    std::size_t done = 0;
    do {
      failure = platform::ReadFile(host, file, buffer, sizeof buffer, &done);
      text.append(buffer, done);
    } while (!failure.failed() && done == sizeof buffer && text.size() < (1u << 20));
    platform::CloseFile(host, &file);
  }
  if (failure.failed()) {
    problems->push_back(std::string(path) + ": cannot be read: " +
                        platform::FailureReason(failure));
    return {};
  }
  return ParseFetchConfig(text, path, problems);
}
