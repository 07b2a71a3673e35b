// The refusal of a root run in another user's home, and its words.
#include "driver/home_owner.h"

#include "common/exit_codes.h"

// Empty means nothing to refuse. Otherwise the text is a lower-case clause with no full stop, so a
// caller can add its own ending.
std::string RootRunInOthersHome(platform::Host& host, std::string_view home_dir) {
  std::string owner = platform::OtherOwnerOfRootRun(host, home_dir);
  if (owner.empty()) return "";
  return "this run is root's, but the home directory " + std::string(home_dir) +
         " belongs to " + owner + ": the lock, log and work files a run made as root would lock " +
         owner + "'s runs out";
}

// Must run before TakeRunLock, as RunTalvorn does: the closing "This run changed nothing" holds
// only while no lock or log has been made.
void RefuseRootRunInOthersHome(platform::Host& host, std::string_view home_dir) {
  std::string words = RootRunInOthersHome(host, home_dir);
  if (words.empty()) return;
  std::string owner = platform::OtherOwnerOfRootRun(host, home_dir);
  // An owner given as "uid 1005" is no login name for runuser, so the text says "that user" and
  // drops the example.
  bool named = !owner.starts_with("uid ");
  words[0] = 'T';
  platform::ErrorWriteLine(host, words + ". Run it as " + (named ? owner : "that user") +
                                     (named ? " (for example: runuser -u " + owner + " -- talvorn)"
                                            : std::string()) +
                                     ", or give the home to root.. This run changed nothing.");
  platform::EndProgram(host, kExitConfiguration);
}
