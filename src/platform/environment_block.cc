// The environment block as DOS keeps it ("NAME=value" entries with zero
// bytes, an empty entry, then the program's path) and the look-up of a
// variable with DOS's upper-case names.
#include <cstring>

#include "platform/host.h"
#include "platform/machine_state.h"

namespace platform {
namespace machine {

std::vector<std::uint8_t> EnvironmentBlock(const std::vector<std::string>& entries,
                                           const std::string& program,
                                           std::uint8_t dos_major) {
  std::vector<std::uint8_t> block;
  for (const std::string& entry : entries) {
    if (entry.empty()) continue;  // it would end the list early
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(0);
  }
  block.push_back(0);
  if (dos_major >= 3) {
    block.push_back(1);
    block.push_back(0);
    block.insert(block.end(), program.begin(), program.end());
    block.push_back(0);
  }
  return block;
}

std::vector<std::string> EntriesThatFit(const std::vector<std::string>& entries,
                                        const std::string& program, std::uint8_t dos_major) {
  // The empty entry that ends the list, then the word and the path.
  std::size_t used = 1 + (dos_major >= 3 ? 2 + program.size() + 1 : 0);
  std::vector<std::string> kept;
  for (const std::string& entry : entries) {
    if (entry.empty()) continue;
    if (used + entry.size() + 1 > kEnvironmentLimit) break;
    used += entry.size() + 1;
    kept.push_back(entry);
  }
  return kept;
}

std::vector<std::string> ReadEnvironment(DosMachine& m, Segment segment) {
  std::vector<std::string> entries;
  const std::uint32_t end = m.ConventionalParagraphs() * kParagraph;
  std::uint32_t at = segment * kParagraph;
  std::string entry;
  for (; at < end; ++at) {
    auto c = static_cast<char>(*m.Bytes(static_cast<Segment>(at >> 4),
                                        static_cast<std::uint16_t>(at & 15)));
    if (c != 0) {
      entry += c;
    } else if (entry.empty()) {
      break;
    } else {
      entries.push_back(std::move(entry));
      entry.clear();
    }
  }
  return entries;
}

void Store(DosMachine& m, Segment segment, const std::vector<std::uint8_t>& bytes) {
  if (!bytes.empty()) std::memcpy(m.Bytes(segment), bytes.data(), bytes.size());
}

}  // namespace machine

std::string EnvironmentValue(Host& host, std::string_view name) {
  std::string key(name.substr(0, 31));
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  key += '=';
  // The host's value whole: a cut PATH or COMSPEC would name other files.
  for (const std::string& entry : host.machine().WholeEnvironment()) {
    if (entry.compare(0, key.size(), key) == 0) return entry.substr(key.size());
  }
  return {};
}

}  // namespace platform
