// Command-line switches, read from the parameters the platform holds.
#include "common/switches.h"

#include "common/text.h"
#include "platform/platform.h"

namespace {

// The first parameter (cut to 127 characters) whose upper-cased text has
// the key first at its second character, or nullptr.
const std::string* FindSwitch(platform::Host& host, std::string_view key, ShortString<127>* cut) {
  Text upper_key = UpperText(key);
  for (const std::string& parameter : platform::CommandLineParameters(host)) {
    *cut = parameter;
    Text upper = UpperText(cut->view());
    if (upper.view().find(upper_key.view()) == 1) return &parameter;
  }
  return nullptr;
}

}  // namespace

bool SwitchPresent(platform::Host& host, std::string_view key) {
  ShortString<127> cut;
  return FindSwitch(host, key, &cut) != nullptr;
}

std::vector<bool> SwitchesPresent(platform::Host& host, std::span<const std::string_view> keys) {
  std::vector<Text> upper_keys;
  for (std::string_view key : keys) upper_keys.push_back(UpperText(key));
  std::vector<bool> present(keys.size(), false);
  for (const std::string& parameter : platform::CommandLineParameters(host)) {
    Text upper = UpperText(ShortString<127>(parameter).view());
    for (std::size_t i = 0; i < upper_keys.size(); ++i) {
      if (upper.view().find(upper_keys[i].view()) == 1) present[i] = true;
    }
  }
  return present;
}

std::string UnknownSwitch(platform::Host& host, std::span<const std::string_view> keys) {
  for (const std::string& parameter : platform::CommandLineParameters(host)) {
    Text upper = UpperText(ShortString<127>(parameter).view());
    bool known = false;
    for (std::string_view key : keys) {
      if (upper.view().find(UpperText(key).view()) == 1) known = true;
    }
    if (!known) return parameter.empty() ? std::string("\"\"") : parameter;
  }
  return {};
}

bool ParameterIs(platform::Host& host, std::string_view word) {
  for (const std::string& parameter : platform::CommandLineParameters(host)) {
    if (UpperText(parameter) == UpperText(word).view()) return true;
  }
  return false;
}

ShortString<127> SwitchValue(platform::Host& host, std::string_view key) {
  ShortString<127> cut;
  if (FindSwitch(host, key, &cut) == nullptr) return {};
  return cut.view().substr(std::min(cut.size(), key.size() + 1));
}
