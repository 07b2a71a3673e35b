// A run of the program's own for one test, on the test's host: fresh
// settings, run state, message, launcher state and log, and the context
// that hands them down.
//
// It is used in two ways, for two needs:
// - A fixture's run, for the whole test: a member declared before what
//   refers to it. The fixture hands out `RunContext& context` where the
//   code under test takes the context (intake_fixture.h,
//   driver/check_test.cc), or references to the pieces where it takes
//   them one by one (config_fixture.h: settings, run, log).
// - A fresh run for each case of a table or each night of a test,
//   `TestRun test(host);` inside the loop, where what one call leaves in
//   the run state (a range found, a message read) must not reach the next
//   (config/message_range_test.cc, config/spool_record_test.cc,
//   driver/message_loop_test.cc).
#pragma once

#include "launcher/launcher_state.h"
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
