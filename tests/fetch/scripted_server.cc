/*
 * Runs the scripted NNTP server as a child process for the life of an object, and makes
 * short-lived test certificates with the openssl command. The constructor starts the script and
 * waits for its first line, "PORT" and a number, so the port is known once it returns; the
 * destructor ends the child and collects it. A failed start or a failed openssl run is thrown.
 */
#include "fetch/scripted_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

std::string NntpServerScript() { return NNTP_SERVER_SCRIPT; }

ScriptedNntpServer::ScriptedNntpServer(const std::string& scenario_file,
                                       const std::string& log_file, int lifetime_seconds) {
  int out[2];
  // Both ends close at exec, but the copy that dup2 puts on descriptor 1 does not inherit the
  // flag, so the script keeps its standard output.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> words = {NNTP_SERVER_PYTHON, NntpServerScript(), scenario_file,
                                    "--lifetime", std::to_string(lifetime_seconds)};
  if (!log_file.empty()) {
    words.push_back("--log");
    words.push_back(log_file);
  }
  // The pointers lead into `words`, which must not change from here on.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (pid_ < 0) {
    ::close(out[0]);
    throw std::runtime_error("fork failed");
  }
  std::string line;
  char c;
  pollfd entry{out[0], POLLIN, 0};
  // Each byte may take up to 10 seconds. If the child exits early, read returns 0 and the loop
  // ends with what has come so far.
  while (line.find('\n') == std::string::npos && ::poll(&entry, 1, 10000) > 0 &&
         ::read(out[0], &c, 1) == 1) {
    line += c;
  }
  ::close(out[0]);
  // The child is killed and collected here because the destructor does not run when the
  // constructor throws.
  if (line.rfind("PORT ", 0) != 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("the scripted server gave no port: " + line);
  }
  // "PORT 40123" gives 40123, as the number starts at index 5.
  port_ = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
}

ScriptedNntpServer::~ScriptedNntpServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

// Makes a CA, then a server key and request, and signs the request with that CA; `alt_names` goes
// into the certificate by way of san.ext. The commands are joined by &&, so the first failure ends
// the chain and becomes the exception. `directory` must end in a slash.
TestCertificates MakeTestCertificates(const std::string& directory, const std::string& alt_names) {
  TestCertificates made{directory + "ca.pem", directory + "server.pem", directory + "server.key"};
  const std::string d = "'" + directory + "'";
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  const std::string command =
      "(cd " + d + " && openssl req -x509" + ec +
      " -keyout ca.key -out ca.pem -days 2 -subj /CN=talvorn-test-ca"
      " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign"
      " && openssl req" +
      ec +
      " -keyout server.key -out server.csr -subj /CN=localhost"
      " && printf 'subjectAltName=" +
      alt_names +
      "\\n' > san.ext"
      " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
      " -out server.pem -days 2 -extfile san.ext) >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl failed: " + command);
  return made;
}
