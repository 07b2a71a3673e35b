// A run of the program's own for one test, on the test's host: fresh
// settings, run state, message, launcher state and log, and the context
// that hands them down.
#pragma once

#include "run/run_context.h"

struct TestRun {
  explicit TestRun(platform::Host& host)
      : log(host), context{host, settings, run, message, launcher, log} {}

  RunSettings settings;
  RunState run;
  MessageRecord message;
  LauncherState launcher;
  RunLog log;
  RunContext context;

  TestRun(const TestRun&) = delete;
  TestRun& operator=(const TestRun&) = delete;
};
