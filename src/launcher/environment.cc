// Environment look-up through the platform's environment block.
#include "launcher/environment.h"

#include <string>

#include "platform/platform.h"

Text GetEnvValue(std::string_view name) {
  std::string key(name.substr(0, 31));
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  key += '=';
  for (const std::string& entry : platform::EnvironmentEntries()) {
    if (entry.compare(0, key.size(), key) == 0) {
      return std::string_view(entry).substr(key.size());
    }
  }
  return {};
}
