// The platform's whole state in one object: the simulated machine, the
// system file table, the error and fault state, the process (command line,
// exit chain, test settings), what is known of directories' names, the
// table of host calls and the character-set conversion kept open. Each
// main builds one and keeps it for the process's life; each test that
// needs a platform of its own builds one afresh.
#pragma once

#include <memory>

#include "platform/charset_converter.h"
#include "platform/dos_machine.h"
#include "platform/error_state.h"
#include "platform/host_calls.h"
#include "platform/name_cache.h"
#include "platform/process_state.h"
#include "platform/system_files.h"

namespace platform {

class Host {
 public:
  /// The process's host, from main's command line: it stores the
  /// parameters and the program's own path, and sets the process up as a
  /// DOS program meets its files: a write beyond the host's file-size
  /// limit fails (kWriteFault) instead of ending the process.
  Host(int argc, char** argv);

  /// A host without command line whose machine is built from `machine`
  /// when first used.
  explicit Host(const MachineConfig& machine = MachineConfig{});

  /// Closes the files it has open.
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  /// The simulated machine, built on first use.
  DosMachine& machine();

  /// Puts a fresh machine built from `config` in place of the current one;
  /// references to the old machine and its heap blocks are void. The files
  /// open stay open: the new handle table starts as a copy of the old one.
  void ReplaceMachine(const MachineConfig& config);

  /// The machine's configuration with its environment written out, so that
  /// a machine built from it keeps the environment the current one has.
  MachineConfig MachineConfigWithEnvironment();

  internal::ErrorState& errors() { return errors_; }
  internal::SystemFiles& files() { return files_; }
  internal::ProcessState& process() { return process_; }
  internal::NameCache& names() { return names_; }
  HostCalls& calls() { return calls_; }
  internal::CharsetConverter& converter() { return converter_; }

  /// Undoes every setting of testing.h, closes every file left open
  /// (handles 0 to 4 back on the standard devices), forgets what is known
  /// of directories' names; the next use of the machine builds a fresh
  /// default one.
  void Reset();

 private:
  internal::ProcessState process_;
  internal::ErrorState errors_;
  internal::SystemFiles files_;
  internal::NameCache names_;
  HostCalls calls_;
  internal::CharsetConverter converter_;
  MachineConfig machine_config_;
  std::unique_ptr<DosMachine> machine_;
};

}  // namespace platform
