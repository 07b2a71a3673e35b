/*
 * Builds the inputs of a fetch run under one root directory and reads back what the run left.
 * Prepare must come first, since it sets the paths that the other methods join names to. Config
 * writes the server's port into FETCH.INI, so it starts the server when none is running. After
 * Fetch, the checks read the spool and FETCH.DAT afresh from disk at each call.
 */
#include "e2e/fetch_fixture.h"

#include <algorithm>
#include <sstream>

#include "support/file_checks.h"

std::string ArticlesJson(const std::vector<ScenarioArticle>& articles) {
  std::string json = "[";
  for (const ScenarioArticle& article : articles) {
    if (json.size() > 1) json += ", ";
    json += "{\"number\": " + std::to_string(article.number);
    // Strings go in unescaped, so a quote or backslash in them would break the JSON.
    if (!article.message_id.empty()) json += ", \"message_id\": \"" + article.message_id + "\"";
    json += article.extra + "}";
  }
  return json + "]";
}

std::vector<ScenarioArticle> Numbered(int first, int last, const std::string& tag) {
  std::vector<ScenarioArticle> articles;
  for (int n = first; n <= last; ++n) {
    articles.push_back({n, "<" + std::to_string(n) + "." + tag + "@test>", ""});
  }
  return articles;
}

void FetchE2eTest::Prepare(const std::string& directory) {
  // Dropping the old server makes the next Config start one on the new root's scenario file.
  server.reset();
  root = directory;
  MakeDir(root);
  home = root + "home/";
  spool = root + "spool/";
  scenario_file = root + "scenario.json";
  MakeDir(home);
  MakeDir(spool);
  WriteBytes(home + "TALVORN.CFG", "FAQPATH = \"" + spool + "\";\r\nLASTCHECK = 0;\r\n");
}

void FetchE2eTest::Scenario(const std::string& members) {
  WriteBytes(scenario_file, "{" + members + "}");
}

void FetchE2eTest::StartServer() {
  server = std::make_unique<ScriptedNntpServer>(scenario_file, root + "server.log", 120);
}

void FetchE2eTest::Config(const std::vector<std::string>& groups, const std::string& server_keys,
                          const std::string& more) {
  if (!server) StartServer();
  // Plain, unless the keys say otherwise.
  std::string tls = server_keys.find("tls =") == std::string::npos ? "tls = none\n" : "";
  std::string text = "[server main]\nhost = 127.0.0.1\nport = " +
                     std::to_string(server->port()) + "\n" + tls + server_keys + "\n";
  // No pause before connecting again: the faults' reruns need none.
  std::string fetch_keys = "retry_pause = 0\n";
  std::size_t fetch_section = more.find("[fetch]\n");
  // Without a [fetch] header, `more` lands right after the fetch keys, so bare keys at its start
  // belong to [fetch]. It must end in a newline, or the first group header joins its last line.
  if (fetch_section == std::string::npos) {
    text += "[fetch]\n" + fetch_keys + more;
  } else {
    std::string with = more;
    // 8 is the length of "[fetch]\n": the keys go just below the existing header, which avoids a
    // second [fetch] section.
    text += with.insert(fetch_section + 8, fetch_keys);
  }
  for (const std::string& group : groups) text += "[group " + group + "]\nservers = main\n";
  WriteBytes(home + "FETCH.INI", text);
}

ProgramRun FetchE2eTest::Fetch(const std::vector<std::string>& arguments) {
  return RunBuiltProgram(BuiltProgram("talvorn-fetch"), arguments, root,
                         {"TALVORN=" + home});
}

std::map<int, std::string> FetchE2eTest::Spool() const {
  std::map<int, std::string> files;
  for (const std::string& name : Listing(spool)) {
    // all_of is true for an empty name, which std::stoi would throw on.
    if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit)) {
      files[std::stoi(name)] = ReadBytes(spool + name);
    }
  }
  return files;
}

std::vector<std::string> FetchE2eTest::SpoolIds() const {
  std::vector<std::string> ids;
  for (const auto& [number, text] : Spool()) {
    std::istringstream lines(text);
    std::string line, id;
    // Stops at the blank line after the headers, so a Message-ID quoted in a body is not taken.
    while (std::getline(lines, line) && !line.empty()) {
      if (line.rfind("Message-ID: ", 0) == 0) id = line.substr(12);
    }
    // An article without the header adds an empty ID; two of those count as duplicates in
    // ExpectNoDuplicate.
    ids.push_back(id);
  }
  return ids;
}

void FetchE2eTest::ExpectNoDuplicate() const {
  int expected = 1;
  // The map iterates in ascending order, so files 1, 2, 4 fail at 4 against 3; an empty spool
  // passes.
  for (const auto& [number, text] : Spool()) EXPECT_EQ(number, expected++);
  std::vector<std::string> ids = SpoolIds();
  std::set<std::string> distinct(ids.begin(), ids.end());
  EXPECT_EQ(distinct.size(), ids.size());
  for (const std::string& name : Listing(spool)) {
    EXPECT_NE(name.rfind(".incoming-", 0), 0u) << name;
  }
}

long long FetchE2eTest::Mark(const std::string& group, const std::string& server_name) const {
  std::istringstream lines(ReadBytes(home + "FETCH.DAT"));
  std::string line;
  // The closing blank keeps group "a.b" from matching "a.b.c".
  std::string prefix = "mark " + server_name + " " + group + " ";
  // Each record of the file holds the whole marks: the last one holds.
  long long mark = -1;
  while (std::getline(lines, line)) {
    // A "spool " line begins a new record, so a mark found only in an earlier record does not
    // count.
    if (line.rfind("spool ", 0) == 0) mark = -1;
    if (line.rfind(prefix, 0) == 0) mark = std::stoll(line.substr(prefix.size()));
  }
  return mark;
}
