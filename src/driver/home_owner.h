// A run as root in a home directory that belongs to another user. What it
// made there (the lock, the log, the work and output files, the archiver's
// files too) would be root's, and every later run of that user, the BBS
// user's nightly one, would fail on them. So such a run refuses to start;
// -Check warns, and -Report, which writes nothing, goes on.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

/// The words for a run as root in `home_dir`, a home of another user:
/// "this run is root's, but the home directory ... belongs to bbs ...";
/// empty when the run is not root's or the home is root's.
std::string RootRunInOthersHome(platform::Host& host, std::string_view home_dir);

/// Ends the program with kExitConfiguration, saying why on standard error
/// and how to run it instead, when RootRunInOthersHome has words for
/// `home_dir`. Nothing has been made by then.
void RefuseRootRunInOthersHome(platform::Host& host, std::string_view home_dir);
