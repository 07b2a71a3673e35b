// The one settings record of the run.
#include "config/settings.h"

RunSettings Settings;
