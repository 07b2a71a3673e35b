// Number and text conversions, upper-casing and word splitting.
#include "common/text.h"

#include <algorithm>
#include <string>

namespace {

int DigitValue(char c, bool hexadecimal) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hexadecimal) return -1;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

Text IntToText(std::int32_t value) { return std::to_string(value); }

std::int32_t TextToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hexadecimal = i < text.size() && text[i] == '$';
  if (hexadecimal) ++i;
  if (i >= text.size()) return 0;
  std::uint64_t magnitude = 0;
  const std::uint64_t limit = hexadecimal ? 0xFFFFFFFFull : 2147483647ull;
  for (; i < text.size(); ++i) {
    int digit = DigitValue(text[i], hexadecimal);
    if (digit < 0) return 0;
    magnitude = magnitude * (hexadecimal ? 16 : 10) + std::uint64_t(digit);
    if (magnitude > limit) return 0;
  }
  auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
  return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value))
                  : value;
}

Text RepeatText(std::string_view text, int count) {
  Text out;
  if (text.empty()) return out;
  while (out.size() < static_cast<std::size_t>(count) && out.size() < 255) {
    out += text.substr(0, static_cast<std::size_t>(count) - out.size());
  }
  return out;
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

Text UpperText(std::string_view text) {
  // On the stack: names and list lines are upper-cased once a line read,
  // and a heap copy of each cost more than the rest of the comparison.
  char upper[255];
  std::size_t length = std::min(text.size(), sizeof upper);
  for (std::size_t i = 0; i < length; ++i) {
    char c = text[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  return Text(std::string_view(upper, length));
}

std::string_view SkipBlanksAndTabs(std::string_view text) {
  while (!text.empty() && IsBlankOrTab(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

Text TakeNextWord(std::string_view* rest, bool upper) {
  return TakeWholeWord(rest, upper);
}

std::string TakeWholeWord(std::string_view* rest, bool upper) {
  std::string_view text = SkipBlanksAndTabs(*rest);
  std::size_t end = text.find(' ');
  std::string_view word = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  *rest = SkipBlanksAndTabs(text);
  return upper ? UpperCase(word) : std::string(word);
}
