// The clean nights that the night fault loops hold each step against, made
// once for a whole test run rather than once in each of its CTest cases:
// a setup case of the run makes them and writes them to a file that the
// loop cases read (tests/driver/CMakeLists.txt). A case run by hand, with
// no such file of this very build of the test program, makes its own.
//
// What the nights leave names their BBS in the configuration, so the file
// holds the BBS path they were made under, and reading puts the reader's
// own in its place.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "support/fault_loop.h"

// One file or directory of a tree, relative to its root.
struct TreeEntry {
  std::string name;
  bool directory = false;
  unsigned mode = 0;  // the permission bits
  std::string bytes;
};

// What a night left on disk, as names and bytes.
using NightState = std::map<std::string, std::string>;

struct NightReferences {
  std::vector<TreeEntry> night0;  // the BBS as night 0 leaves it, its spool apart
  std::map<std::string, std::string> night0_tics;  // as every step starts
  NightState night1;      // after a clean night 1
  NightState two_nights;  // after clean nights 1 and 2
  std::map<std::string, int> night2_packed;  // groups night 2 packs after a clean night 1
  NightState one_night;   // one clean night over nights 1 and 2
  std::string two_nights_record;  // the spool record they leave
  std::vector<platform::testing::CallSeen> calls;  // of a clean night 1
  fault_loop::Counts counts;                       // of a clean night 1
  // The listing steps of a clean night 1 that belong to a launch (the
  // expansion of its "*.*"): a fault there runs the real zip.
  std::set<int> launch_listing_steps;
};

/// The tree under `root` (ending in "/"), but its top-level entry `leave_out`.
std::vector<TreeEntry> ReadTree(const std::string& root, const std::string& leave_out);
/// Makes `entries` under `root`, which must not exist.
void WriteTree(const std::string& root, const std::vector<TreeEntry>& entries);

/// Writes `references`, made under `bbs`, to `file` for this build of the
/// test program, whole or not at all; false when it could not.
bool SaveNightReferences(const std::string& file, const std::string& bbs,
                         const NightReferences& references);

/// What SaveNightReferences wrote, the BBS named `bbs` throughout; nothing
/// when `file` is missing, unreadable or of another build of the program.
std::optional<NightReferences> LoadNightReferences(const std::string& file, const std::string& bbs);
