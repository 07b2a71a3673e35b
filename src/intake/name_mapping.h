// The archive-name to file-name mapping: how an FAQ's archive name (usually
// a slash-separated path such as a/b/part1) becomes a DOS base name of at
// most eight characters. The main program files FAQs under these names;
// Trevalin runs the same code and shows the name after each step.
#pragma once

#include <string_view>

#include "common/short_string.h"
#include "platform/platform.h"

/// A base name without extension: at most 8 characters.
using FaqBaseName = ShortString<8>;

/// The characters the main program replaces by "_" in step 2.
inline constexpr std::string_view kFilingReplacedChars = "./\\<>%|[]";

/// Watches the mapping at work.
class NameMappingTrace {
 public:
  virtual ~NameMappingTrace() = default;
  /// The name after step `step` (1 to 5). Steps 1 and 2 always report;
  /// steps 3, 4 and 5 report only when they run, i.e. when the name was
  /// longer than 8 characters after step 2, and then all three report.
  virtual void AfterStep(int step, std::string_view name) = 0;
  /// The final check refused the name; a time name is made next.
  virtual void UnacceptableName() = 0;
};

/// Tells whether a time name is already taken where the FAQ will be filed.
class TimeNameCheck {
 public:
  virtual ~TimeNameCheck() = default;
  virtual bool Taken(std::string_view base_name) = 0;
};

/// The base name for `archive_name`, which the caller has upper-cased
/// (lower-case letters count as punctuation here); a longer text than 255
/// characters is cut first. An empty result or a device name ("COM", "CON",
/// "PRN", "LPT", or any 3 characters found within "COM CON PRN LPT") is
/// replaced by UniqueTimeName(`host`, `check`), so the result is never
/// empty.
FaqBaseName FileNameFromArchiveName(platform::Host& host, std::string_view archive_name,
                                    std::string_view replaced_chars = kFilingReplacedChars,
                                    NameMappingTrace* trace = nullptr,
                                    TimeNameCheck* check = nullptr);

/// "FAQ" followed by a second (0-59) and hundredths (0-99) in decimal
/// without leading zeros: 5 to 7 characters. The time of `host`'s clock,
/// or with a `check` the first time from it on, hundredth by hundredth (the
/// second going on past 99 and round past 59), whose name is not taken; the
/// clock's own when all 6000 are.
FaqBaseName UniqueTimeName(platform::Host& host, TimeNameCheck* check = nullptr);
