// PathText: a path held whole. A DOS width cut into a path names another
// file or directory, so paths are never ShortStrings on the host: the
// settings refuse one longer than kLongestPath where they read it, and a
// path built from them (a directory and a name) is as long as it comes.
// It is a std::string with the few calls that the ShortString fields it
// replaces gave, so that the code reading them stays as it was.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "common/short_string.h"

class PathText : public std::string {
 public:
  using std::string::string;
  PathText() = default;
  PathText(const std::string& text) : std::string(text) {}
  PathText(std::string&& text) : std::string(std::move(text)) {}
  PathText(std::string_view text) : std::string(text) {}
  template <std::size_t N>
  explicit PathText(const ShortString<N>& text) : std::string(text.view()) {}

  std::string_view view() const { return *this; }
  const std::string& str() const { return *this; }
};

// Joining gives a plain string, as it does for ShortString. The overloads
// are spelt out so that none of them is ambiguous with std::string's own.
inline std::string JoinTexts(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + b.size());
  out += a;
  out += b;
  return out;
}
inline std::string operator+(const PathText& a, std::string_view b) { return JoinTexts(a, b); }
inline std::string operator+(const PathText& a, const char* b) { return JoinTexts(a, b); }
inline std::string operator+(const PathText& a, const std::string& b) { return JoinTexts(a, b); }
inline std::string operator+(const PathText& a, std::string&& b) {
  b.insert(0, a);
  return std::move(b);
}
inline std::string operator+(const PathText& a, const PathText& b) { return JoinTexts(a, b); }
inline std::string operator+(const PathText& a, char b) {
  return JoinTexts(a, std::string_view(&b, 1));
}
inline std::string operator+(std::string_view a, const PathText& b) { return JoinTexts(a, b); }
inline std::string operator+(const char* a, const PathText& b) { return JoinTexts(a, b); }
inline std::string operator+(const std::string& a, const PathText& b) { return JoinTexts(a, b); }
inline std::string operator+(std::string&& a, const PathText& b) {
  a += b;
  return std::move(a);
}
// Deduced, not converted to: a ShortString joined with anything else keeps
// its own operators.
template <std::size_t N, std::same_as<PathText> P>
std::string operator+(const P& a, const ShortString<N>& b) {
  return JoinTexts(a, b.view());
}
template <std::size_t N, std::same_as<PathText> P>
std::string operator+(const ShortString<N>& a, const P& b) {
  return JoinTexts(a.view(), b);
}
