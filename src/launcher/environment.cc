// Environment look-up through the platform's environment block.
#include "launcher/environment.h"

#include "platform/platform.h"

std::string GetEnvValue(std::string_view name) { return platform::EnvironmentValue(name); }
