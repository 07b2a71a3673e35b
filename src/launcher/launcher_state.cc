// The one launcher state of the process.
#include "launcher/launcher_state.h"

LauncherState Launcher;
