// The Host: its parts' lifetimes and its machine.
#include "platform/host.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/internal.h"

namespace platform {

Host::Host(const MachineConfig& machine) : calls_(RealHostCalls()), machine_config_(machine) {}

Host::Host(int argc, char** argv) : Host() {
  // Left at its default, a file-size limit would kill the run at the same
  // article every night; ignored, the write fails and is handled.
  ::signal(SIGXFSZ, SIG_IGN);
  errors_.test_hooks = false;
  // The program's name is left out: argc 3 stores argv[1] and argv[2]. With argc 0 the range is
  // empty rather than starting past its end.
  process_.parameters.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  char buffer[4096];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink adds no terminating zero, so the path is taken by its length; a failure (-1) falls
  // back on argv[0].
  if (length > 0) {
    process_.program_path.assign(buffer, static_cast<std::size_t>(length));
  } else if (argc > 0) {
    process_.program_path = FullPath(argv[0]);
  }
}

// The body runs before the members are destroyed, so the state that closing needs still exists.
Host::~Host() { internal::CloseAllFiles(*this); }

DosMachine& Host::machine() {
  if (machine_ == nullptr) machine_ = std::make_unique<DosMachine>(*this, machine_config_);
  return *machine_;
}

void Host::ReplaceMachine(const MachineConfig& config) {
  // Built while the old machine still stands, since its handle table is copied below; if building
  // throws, the old one stays in place.
  auto fresh = std::make_unique<DosMachine>(*this, config);
  if (machine_ != nullptr) {
    internal::HandleTableView before = internal::CurrentHandleTable(*this);
    std::memcpy(fresh->Bytes(fresh->PrefixSegment(), kPrefixHandleTable), before.entries,
                std::min<std::size_t>(before.count, kDefaultHandleCount));
  }
  machine_config_ = config;
  machine_ = std::move(fresh);
}

MachineConfig Host::MachineConfigWithEnvironment() {
  MachineConfig config = machine().config();
  config.environment = machine().WholeEnvironment();
  return config;
}

void Host::Reset() {
  process_.settings = internal::TestSettings{};
  process_.child_time_limit_ms = 0;
  process_.child_grace_ms = internal::kDefaultChildGraceMs;
  process_.stop_signal = 0;
  internal::ClearFaults(*this);
  machine_.reset();
  // Set before the handles are reset, so that a machine built from here on gets the default
  // configuration.
  machine_config_ = MachineConfig{};
  process_.parameters.clear();
  process_.program_path.clear();
  internal::ResetHandles(*this);
  names_.Forget();
  process_.exit_procedure = nullptr;
}

}  // namespace platform
