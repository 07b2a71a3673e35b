// The table of setting keys against the manual page that documents them:
// a key added to one and not the other fails here.
#include "config/setting_keys.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace {

struct DocumentedKey {
  std::string Type;  // the words before the first ";" or ","
  std::string Range;  // "L to H" of an integer, with the manual's "\-"
};

// The keys of the KEYS section: each is an ".BR KEY " (type...)" line.
std::map<std::string, DocumentedKey> DocumentedKeys() {
  std::ifstream page(TALVORN_MAN_DIR "/talvorn.cfg.5");
  EXPECT_TRUE(page) << "cannot open talvorn.cfg.5";
  std::map<std::string, DocumentedKey> keys;
  const std::regex key_line(R"re(^\.BR ([A-Z0-9]+) " \(([A-Za-z ]+)(, ([^;]*))?;)re");
  bool in_keys = false;
  std::string line;
  while (std::getline(page, line)) {
    if (line.starts_with(".SH ")) in_keys = line == ".SH KEYS";
    std::smatch match;
    if (!in_keys || !std::regex_search(line, match, key_line)) continue;
    EXPECT_FALSE(keys.contains(match[1])) << match[1] << " is documented twice";
    keys[match[1]] = {match[2], match[4]};
  }
  return keys;
}

std::string RangeText(const SettingKey& key) {
  auto number = [](std::int64_t value) {
    return value < 0 ? "\\-" + std::to_string(-value) : std::to_string(value);
  };
  return number(key.Lowest) + " to " + number(key.Highest);
}

TEST(SettingKeysTest, EveryKeyIsDocumentedWithItsKindAndEveryDocumentedKeyIsKnown) {
  std::map<std::string, DocumentedKey> documented = DocumentedKeys();
  ASSERT_FALSE(documented.empty());
  for (const SettingKey& key : kSettingKeys) {
    std::string name(key.Name);
    SCOPED_TRACE(name);
    auto found = documented.find(name);
    if (found == documented.end()) {
      ADD_FAILURE() << name << " is not documented in talvorn.cfg(5)";
      continue;
    }
    const DocumentedKey& page = found->second;
    switch (key.Kind) {
      case SettingKind::kPath: EXPECT_EQ(page.Type, "path"); break;
      // A file name is a text to the reader and a path to the sysop.
      case SettingKind::kText: EXPECT_TRUE(page.Type == "text" || page.Type == "path"); break;
      case SettingKind::kBoolean: EXPECT_EQ(page.Type, "Boolean"); break;
      case SettingKind::kInteger:
        EXPECT_EQ(page.Type, "integer");
        EXPECT_TRUE(page.Range.starts_with(RangeText(key))) << page.Range;
        break;
    }
    documented.erase(found);
  }
  for (const auto& [name, page] : documented) {
    ADD_FAILURE() << name << " is documented in talvorn.cfg(5) but is no key of the table";
  }
}

}  // namespace
