// The redirection part of an argument text ("<in", ">out", ">>log",
// ">&err", ">&>err") taken off the text into three targets.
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

/// Parses the redirection items of `*arguments` from `start` (1-based, the
/// position of its first "<" or ">") into `*targets` and cuts the text
/// before `start`. False on an empty name, a target given twice or no
/// memory; the text is then unchanged and the targets that earlier items
/// set stay set, for the caller to release.
bool ParseRedirections(platform::Host& host, std::string* arguments, std::size_t start,
                       RedirectionTargets* targets);

/// Frees the three targets and sets them null.
void ReleaseRedirections(platform::Host& host, RedirectionTargets* targets);
