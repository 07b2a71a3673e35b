/*
 * A set of strings that only grows: Add and Contains both search through Slot, which compares
 * stored octets by way of At. Growing rebuilds the index alone, so an ID keeps its position, but a
 * view from At may dangle after a later Add.
 */
#include "tools/fetch/message_id_history.h"

#include <cstdlib>
#include <functional>

std::string_view MessageIdHistory::At(std::size_t i) const {
  std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(bytes_).substr(begin, ends_[i] - begin);
}

// The mask needs a power-of-two table, and an absent ID's probe ends only at an empty slot.
std::size_t MessageIdHistory::Slot(std::string_view id) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = std::hash<std::string_view>{}(id) & mask;
  while (slots_[slot] != 0 && At(slots_[slot] - 1) != id) slot = (slot + 1) & mask;
  return slot;
}

bool MessageIdHistory::Contains(std::string_view id) const {
  return !slots_.empty() && slots_[Slot(id)] != 0;
}

bool MessageIdHistory::Add(std::string_view id) {
  // Kept at most half full, so that a probe ends soon.
  if ((ends_.size() + 1) * 2 > slots_.size()) Grow(slots_.empty() ? 1024 : slots_.size() * 2);
  // Found only after Grow, which moves entries to other slots.
  std::size_t slot = Slot(id);
  if (slots_[slot] != 0) return false;
  // 4 GiB of Message-IDs, some 150 million, are far beyond any spool.
  if (bytes_.size() + id.size() > UINT32_MAX) std::abort();
  bytes_.append(id);
  ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  slots_[slot] = static_cast<std::uint32_t>(ends_.size());
  return true;
}

void MessageIdHistory::Reserve(std::size_t ids, std::size_t bytes) {
  bytes_.reserve(bytes);
  ends_.reserve(ids);
  // For 3000 IDs this stops at 8192, the first doubling not below 6000.
  std::size_t slots = 1024;
  while (slots < 2 * ids) slots *= 2;
  if (slots > slots_.size()) Grow(slots);
}

void MessageIdHistory::Grow(std::size_t slots) {
  std::vector<std::uint32_t> old;
  old.swap(slots_);
  slots_.assign(slots, 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::uint32_t entry : old) {
    if (entry == 0) continue;
    // Entries are already distinct, so no IDs are compared.
    std::size_t slot = std::hash<std::string_view>{}(At(entry - 1)) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = entry;
  }
}
