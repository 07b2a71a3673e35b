// Whole runs of talvorn on a BBS of a test's own: a home directory (the
// TALVORN of the run) for TALVORN.CFG, EXTRACT.LST and the logs, a spool
// of articles beside it, and the run's working directory above both.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/text_checks.h"

/// A FAQ posting with LF line ends, as a Linux spool has it: `headers`
/// (each line ending in "\n"), the Subject and the Archive-name, a blank
/// line and `body`.
std::string FaqPosting(const std::string& archive_name, const std::string& subject,
                       const std::string& body,
                       const std::string& headers = "From: poster@example.org\n");

/// The names of the members of a zip archive, as unzip lists them.
std::set<std::string> ZipMembers(const std::string& archive);

/// A run log with its wrapped lines joined again.
std::string Unwrapped(const std::string& log);

class NightTest : public ::testing::Test {
 protected:
  void SetUp() override { LayOut(dir.path()); }

  /// Makes home/ and spool/ in `root` (ending in "/"), which becomes the
  /// run's working directory. A test that needs its BBS elsewhere lays it
  /// out again.
  void LayOut(const std::string& root);

  /// The environment of every run before the run's own entries: TALVORN
  /// naming the home. A fixture whose runs need more overrides it.
  virtual std::vector<std::string> Environment() const;

  /// Called before each run; a fixture that compares the disk before and
  /// after a run takes its picture here.
  virtual void BeforeRun() {}

  /// Runs talvorn in `cwd`. An entry of `environment` ("NAME=value", or
  /// "-NAME" to remove it) takes the place of Environment()'s of that name.
  ProgramRun Talvorn(const std::vector<std::string>& arguments = {},
                     const std::vector<std::string>& environment = {},
                     const std::string& program = BuiltProgram("talvorn"));

  void WriteConfig(const std::string& text) { WriteBytes(home + "TALVORN.CFG", text); }
  void WriteExtractList(const std::string& text) { WriteBytes(home + "EXTRACT.LST", text); }

  /// Writes an executable shell script `name` in the test's directory,
  /// "#!/bin/sh" and `body`; its path.
  std::string Script(const std::string& name, const std::string& body);

  /// The spool's article `number`.
  std::string SpoolFile(long number) const { return spool + std::to_string(number); }
  /// Writes FaqPosting(...) as article `number`.
  void Message(long number, const std::string& archive_name, const std::string& subject,
               const std::string& body,
               const std::string& headers = "From: poster@example.org\n");

  /// The home's file `name`; empty when it cannot be read.
  std::string Read(const std::string& name) const { return ReadBytes(home + name); }
  /// TALVORN.LOG with its wrapped lines joined again.
  std::string UnwrappedLog() const { return Unwrapped(Read("TALVORN.LOG")); }

  ScopedTempDir dir;
  // As LayOut sets them; a test of paths of its own sets them itself.
  std::string base;   // the root the BBS was laid out in, ending in "/"
  std::string home;   // base + "home/", the run's TALVORN
  std::string spool;  // base + "spool/"
  std::string cwd;    // where talvorn runs
};
