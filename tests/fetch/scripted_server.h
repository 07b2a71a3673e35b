// The scripted NNTP server (nntp_server.py) as a child of a test: started
// on 127.0.0.1 with a scenario file, its port read from its first line, and
// ended with the object. Also the test CA and a server certificate signed
// by it, made with the openssl command.
#pragma once

#include <cstdint>
#include <string>

class ScriptedNntpServer {
 public:
  /// Starts the server on `scenario_file`; `log_file` (may be empty) gets
  /// the commands it receives. It ends itself after `lifetime_seconds`.
  /// Throws std::runtime_error when it gives no port within 10 s.
  explicit ScriptedNntpServer(const std::string& scenario_file, const std::string& log_file = "",
                              int lifetime_seconds = 60);
  ~ScriptedNntpServer();
  ScriptedNntpServer(const ScriptedNntpServer&) = delete;
  ScriptedNntpServer& operator=(const ScriptedNntpServer&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  int pid_ = -1;
  std::uint16_t port_ = 0;
};

/// The path of nntp_server.py.
std::string NntpServerScript();

struct TestCertificates {
  std::string ca_file;    ///< the CA's certificate (PEM)
  std::string cert_file;  ///< the server's, for "localhost" and 127.0.0.1
  std::string key_file;   ///< the server's key
};

/// Makes a CA and a server certificate signed by it in `directory` (ending
/// in "/"), for the names of `alt_names` (an openssl subjectAltName).
/// Throws std::runtime_error when openssl fails.
TestCertificates MakeTestCertificates(const std::string& directory,
                                      const std::string& alt_names = "DNS:localhost,IP:127.0.0.1");
