// What one run of the program works on: the host it runs on, its settings,
// its own state, the message in hand, the launcher's state and the run log. The driver's run
// owns them and hands this down; a subsystem takes what it uses from it as
// a parameter, so that a value can be followed from where it is read to
// where it is used. A test builds its own (tests/support/test_run.h).
#pragma once

#include "config/settings.h"
#include "platform/platform.h"
#include "run/run_state.h"
#include "runlog/run_log.h"

// Only a reference is kept: the launcher stands above the configuration,
// which takes the context, so its state is declared, not included. Code
// that reads the launcher's state includes launcher/launcher_state.h.
struct LauncherState;

struct RunContext {
  platform::Host& host;
  RunSettings& settings;
  RunState& run;
  MessageRecord& message;
  LauncherState& launcher;
  RunLog& log;
};
