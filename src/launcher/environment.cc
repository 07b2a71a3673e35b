// Environment look-up through the platform's environment block.
#include "launcher/environment.h"

#include "platform/platform.h"

std::string GetEnvValue(platform::Host& host, std::string_view name) {
  return platform::EnvironmentValue(host, name);
}
