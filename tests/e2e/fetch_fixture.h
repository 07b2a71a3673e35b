// Whole-program runs of talvorn-fetch against the scripted NNTP server: a
// home directory with TALVORN.CFG and FETCH.INI, a spool, a scenario file
// the server reads at each connection, and checks of what a run left.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fetch/scripted_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

/// One article of a scenario: its number and Message-ID, and its text
/// when it is not the server's default.
struct ScenarioArticle {
  int number;
  std::string message_id;  // empty: the server's default
  std::string extra;       // more JSON members, ", \"gone\": true"
};

/// The JSON array of `articles`.
std::string ArticlesJson(const std::vector<ScenarioArticle>& articles);

/// Articles `first` to `last` with Message-IDs "<n.tag@test>".
std::vector<ScenarioArticle> Numbered(int first, int last, const std::string& tag = "a");

class FetchE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { Prepare(dir.path()); }
  /// Lays out a fresh home and spool in `directory` (ending in "/"), with
  /// no server yet.
  void Prepare(const std::string& directory);

  /// Writes the scenario (a JSON object's members, without the braces).
  void Scenario(const std::string& members);
  /// Starts the server on the scenario (once per test).
  void StartServer();
  /// FETCH.INI with one server "main" on the scripted server, plain unless
  /// `server_keys` (added to its section) set tls, and `groups` fetched
  /// from it; `more` sections before the groups.
  void Config(const std::vector<std::string>& groups, const std::string& server_keys = "",
              const std::string& more = "");

  ProgramRun Fetch(const std::vector<std::string>& arguments = {});

  /// The spool's numbered files, by number.
  std::map<int, std::string> Spool() const;
  /// The Message-IDs of the spool's articles, in number order.
  std::vector<std::string> SpoolIds() const;
  /// Checks that numbers run 1, 2, 3, ... and no Message-ID is there twice.
  void ExpectNoDuplicate() const;
  /// The mark in FETCH.DAT of `group` on `server`; -1 when none.
  long long Mark(const std::string& group, const std::string& server = "main") const;

  ScopedTempDir dir;
  std::string root;  // where the home, the spool and the scenario are
  std::string home, spool, scenario_file;
  std::unique_ptr<ScriptedNntpServer> server;
};
