// The process's one context, over the process's run-wide objects.
#include "config/run_context.h"

RunContext& ProcessRunContext() {
  static RunContext context{Settings, Run, CurrentMessage, Launcher, MainLog()};
  return context;
}
