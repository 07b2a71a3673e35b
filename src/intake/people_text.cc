// ForPeople.
#include "intake/people_text.h"

#include "platform/platform.h"

std::string_view PeopleCharset(const RunSettings& settings) { return settings.Charset.view(); }

std::string ForPeople(platform::Host& host, const RunSettings& settings, std::string_view text) {
  std::string_view charset = PeopleCharset(settings);
  std::string out;
  if (charset.empty() || !platform::ConvertCharset(host, text, "UTF-8", charset, &out)) {
    return std::string(text);
  }
  return out;
}
