// ForPeople.
#include "intake/people_text.h"

#include "config/settings.h"
#include "platform/platform.h"

std::string_view PeopleCharset() { return Settings.Charset.view(); }

std::string ForPeople(std::string_view text) {
  std::string_view charset = PeopleCharset();
  std::string out;
  if (charset.empty() || !platform::ConvertCharset(text, "UTF-8", charset, &out)) {
    return std::string(text);
  }
  return out;
}
