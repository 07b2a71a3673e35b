// The redirection items of an argument text ("<in", ">out", ">>log",
// ">&err", ">&>err"), wherever they stand, taken out of the text into
// three targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

/// Standard input, output and error of a child. Each set target is an
/// allocation of its own from platform::HeapAllocate of length + 2 bytes:
/// a length byte, the characters and a zero byte. An Out or Err text that
/// begins with ">" means "append to" the file named after it.
struct RedirectionTargets {
  std::uint8_t* In = nullptr;
  std::uint8_t* Out = nullptr;
  std::uint8_t* Err = nullptr;
};

/// The characters of a target; empty for none.
std::string_view TargetText(const std::uint8_t* target);

/// Takes the redirection items of `*arguments` out of it, from `start`
/// (1-based, the position of its first "<" or ">") on, into `*targets`:
/// each item with the blanks that follow it. The rest stays where it
/// stood, words after an item too, so "-q >NUL OUT *.*" leaves
/// "-q OUT *.*". False on an empty name, a target given twice or no
/// memory; the text is then unchanged and the targets that earlier items
/// set stay set, for the caller to release.
bool ParseRedirections(platform::Host& host, std::string* arguments, std::size_t start,
                       RedirectionTargets* targets);

/// The redirections of the argument text `text` in words ("standard output
/// to NUL, standard error appended to err.log") into `*words`, for a note
/// on them; empty when it has none. False when ParseRedirections refuses
/// them (`*words` then tells the items before the fault). Leaves no target
/// allocated.
bool DescribeRedirections(platform::Host& host, std::string_view text, std::string* words);

/// Frees the three targets and sets them null.
void ReleaseRedirections(platform::Host& host, RedirectionTargets* targets);
