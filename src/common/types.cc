// The one instance of each piece of run-wide state.
#include "common/types.h"

RunState Run;
MessageRecord CurrentMessage;
