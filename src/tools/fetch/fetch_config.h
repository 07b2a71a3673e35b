// FETCH.INI: the fetcher's configuration, read with inih and refused as
// strictly as TALVORN.CFG: an unknown section or key, a key given twice, a
// bad value, a server without a host, or a group naming a server that no
// section defines is a problem with its file and line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

enum class TlsMode { kImplicit, kStartTls, kNone };

struct ServerConfig {
  std::string name;
  std::string host;
  int port = 0;  // 0 until read: then the default for `tls`
  TlsMode tls = TlsMode::kStartTls;
  std::string ca_file;
  std::string user;
  std::string password_file;
  bool plain_login = false;
  int connections = 1;
  int connect_timeout = 30;
  int timeout = 60;
  std::int64_t max_article = 4 * 1024 * 1024;
  int new_group = 500;
  int order = 0;
  int line = 0;  // the line of its section
};

struct GroupConfig {
  std::string name;
  std::vector<std::string> servers;  // in the order given
  int line = 0;
};

struct FetchConfig {
  std::string spool;  // empty: FAQPATH of TALVORN.CFG
  int keep_days = 0;  // 0: nothing expires
  int time_limit = 3600;
  int retry_pause = -1;  // seconds before connecting again; -1: the program's default
  std::string log = "FETCH.LOG";
  std::vector<ServerConfig> servers;  // by `order`, then as in the file
  std::vector<GroupConfig> groups;    // as in the file
  const ServerConfig* FindServer(std::string_view name) const;
};

/// Parses `text` as the file `file_name` (named in the problems). Every
/// problem is one line "file:line: text"; the configuration is usable
/// only when there is none.
FetchConfig ParseFetchConfig(std::string_view text, std::string_view file_name,
                             std::vector<std::string>* problems);

/// Reads and parses the file `path`; a file that cannot be read is one
/// problem naming the host's reason.
FetchConfig ReadFetchConfig(platform::Host& host, std::string_view path,
                            std::vector<std::string>* problems);
