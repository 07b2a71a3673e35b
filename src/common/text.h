// Number and text conversions, upper-casing and word splitting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/short_string.h"

/// Value in decimal, "-" before negative values, no blanks or leading zeros.
Text IntToText(std::int32_t value);

/// Reads an optionally signed decimal or "$"-hexadecimal number after
/// leading blanks. Anything else (trailing characters, no digits, a decimal
/// above 2147483647, a hexadecimal wider than 32 bits) gives 0.
std::int32_t TextToInt(std::string_view text);

/// `text` repeated and cut to exactly `count` characters (0..255).
Text RepeatText(std::string_view text, int count);

/// a-z replaced by A-Z; every other byte, 128 and up included, unchanged.
/// UpperText cuts the text to a Text's width first; UpperCase keeps it whole.
Text UpperText(std::string_view text);
std::string UpperCase(std::string_view text);

/// True for the word separators of NextWord: blank and TAB.
inline bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

/// `text` without its leading blanks and TABs.
std::string_view SkipBlanksAndTabs(std::string_view text);

/// `text` without blanks (only code 32) at either end.
std::string_view TrimBlanks(std::string_view text);

/// Takes the first word off `*rest`: leading blanks and TABs are skipped,
/// the word runs to the next blank (a TAB does not end it), and the word,
/// its ending blank and the blanks and TABs after it are removed from
/// `*rest`. The word is upper-cased when `upper` is true.
Text TakeNextWord(std::string_view* rest, bool upper);

/// TakeNextWord without the text's width, for a word that names a path:
/// cut, it would name another file.
std::string TakeWholeWord(std::string_view* rest, bool upper);

/// TakeNextWord on a ShortString changed in place.
template <std::size_t N>
Text NextWord(ShortString<N>& text, bool upper) {
  std::string held(text.view());
  std::string_view rest = held;
  Text word = TakeNextWord(&rest, upper);
  text = rest;
  return word;
}
