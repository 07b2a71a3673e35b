// Whole-program runs through the shell, with arguments quoted for it.
#include "support/run_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

}  // namespace

std::string BuiltProgram(const std::string& name) {
  const char* bin = std::getenv("TALVORN_BIN");
  if (bin == nullptr) throw std::runtime_error("TALVORN_BIN is not set");
  return std::string(bin) + "/" + name;
}

ProgramRun RunBuiltProgram(const std::string& program,
                           const std::vector<std::string>& arguments,
                           const std::string& directory,
                           const std::vector<std::string>& environment) {
  char output_name[] = "/tmp/talvorn-output-XXXXXX";
  char errors_name[] = "/tmp/talvorn-errors-XXXXXX";
  for (char* name : {output_name, errors_name}) {
    int fd = ::mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
  }
  std::string command;
  if (!directory.empty()) command += "cd " + Quote(directory) + " && ";
  command += "env";
  for (const std::string& entry : environment) {
    command += entry.starts_with('-') ? " -u " + Quote(entry.substr(1)) : " " + Quote(entry);
  }
  command += " " + Quote(program);
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  command += " >" + Quote(output_name) + " 2>" + Quote(errors_name) + " </dev/null";
  int status = std::system(command.c_str());
  ProgramRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  for (auto [name, text] : {std::pair{output_name, &run.output}, std::pair{errors_name, &run.errors}}) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    *text = content.str();
    std::remove(name);
  }
  return run;
}
