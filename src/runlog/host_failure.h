// The words of a log line that reports a failure of the host: the line's
// own text first, then the path and the host's reason, so that the sysop
// reads which file and why ("Couldn't create TIC file
// /srv/bbs/out/NEWS.TIC: Permission denied").
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

/// `text` + " " + `path` + ": " + the words for `failure`
/// (platform::FailureReason): every line that names a host failure's
/// reason is worded here.
std::string WithReason(std::string_view text, std::string_view path,
                       const platform::Failure& failure);

// The two below read the Host's record of the last failing platform
// call, for code that kept only a DosError (the reading of EXTRACT.LST);
// code that keeps the Failure its call returned words it with WithReason.

/// `text` + " " + `path` + ": " + the host's words for the last failing
/// platform call's errno. Without a host errno (a failure the program
/// found itself, or a DOS error the platform gave), the DOS error's number
/// stands in for the words.
std::string WithHostReason(platform::Host& host, std::string_view text, std::string_view path);

/// WithHostReason with the path the last failing platform call named
/// (platform::LastFailurePath), for a line written after the call that
/// failed, where the caller no longer has the path at hand.
std::string WithFailedPathAndReason(platform::Host& host, std::string_view text);

