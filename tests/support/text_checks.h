// Checks of the text a program wrote: its console output, a log, a file.
#pragma once

#include <stdexcept>
#include <string>

/// Whether `part` occurs in `text`.
inline bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

/// How often `part` occurs in `text`, overlapping ones counted.
inline int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

/// `text` with the first `from` in it replaced by `to`; throws when there
/// is none, so that a test never goes on with its own input unchanged.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("no text " + from);
  return text.replace(at, from.size(), to);
}
