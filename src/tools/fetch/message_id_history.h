// The Message-IDs of the spool's articles, held compactly: their octets
// back to back in one buffer, in the order added, and an open-addressed
// index of their positions. A history of a hundred thousand IDs is then
// a few megabytes, not a node, a string and a bucket per ID. IDs are
// compared octet for octet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class MessageIdHistory {
 public:
  bool Contains(std::string_view id) const;
  /// Adds `id`; false when it is there already.
  bool Add(std::string_view id);
  std::size_t size() const { return ends_.size(); }
  /// The `i`th ID added, from 0.
  std::string_view At(std::size_t i) const;
  /// Makes room for `ids` IDs of `bytes` octets in all, so that a history
  /// read from a file is not grown (and copied) step by step.
  void Reserve(std::size_t ids, std::size_t bytes);
  /// The octets of all the IDs together.
  std::size_t bytes() const { return bytes_.size(); }

 private:
  // The slot where `id` is, or the empty one where it would go.
  std::size_t Slot(std::string_view id) const;
  void Grow(std::size_t slots);

  std::string bytes_;                // the IDs back to back
  std::vector<std::uint32_t> ends_;   // where each ID ends in bytes_
  std::vector<std::uint32_t> slots_;  // 0 empty, else 1 + the ID's index
};
