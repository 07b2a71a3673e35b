// Bytes of a sysop's file as a message shows them. A message that quotes a
// key, a value or a group word read from TALVORN.CFG or EXTRACT.LST makes
// every byte the sysop cannot see in an editor visible, so that "unknown
// key LOGLEVEL " is never shown for a key that ends in a no-break space.
#pragma once

#include <string>
#include <string_view>

/// `text` with its printable ASCII kept and every other byte shown: a
/// well-formed UTF-8 sequence as its code point ("<U+00A0>"), a control
/// character or a byte that begins no well-formed sequence as "<0x1A>".
std::string ShownText(std::string_view text);
