// A set of message numbers kept as one bit per number of the span they
// cover: for a dense listing, an eighth of a byte a number where a list
// would cost four.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class NumberBitmap {
 public:
  /// False until the first number is added, and again once the set was
  /// dropped: nothing is known then of which numbers are in it.
  bool Known() const { return known_; }

  /// Adds `number`. When the span grows so sparse that its bits would cost
  /// much more than a list of the numbers, the set is dropped instead
  /// (Known false), and stays dropped until Clear.
  void Add(std::int32_t number) {
    if (dropped_) return;
    std::int64_t word = WordOf(number);
    if (!known_) {
      known_ = true;
      base_ = word;
      words_.assign(1, 0);
    } else if (word < base_) {
      // Grown by at least its size, so that numbers met in falling order
      // cost no more than in rising order.
      std::int64_t grow = std::max<std::int64_t>(base_ - word, std::int64_t(words_.size()));
      grow = std::min(grow, base_ - WordOf(INT32_MIN));
      if (!Affordable(words_.size() + std::size_t(grow))) return Drop();
      words_.insert(words_.begin(), std::size_t(grow), 0);
      base_ -= grow;
    } else if (word - base_ >= std::int64_t(words_.size())) {
      std::size_t size = std::size_t(word - base_ + 1);
      if (!Affordable(size)) return Drop();
      words_.resize(size, 0);
    }
    std::uint64_t& bits = words_[std::size_t(word - base_)];
    std::uint64_t bit = std::uint64_t(1) << BitOf(number);
    if ((bits & bit) == 0) ++count_;
    bits |= bit;
  }

  /// Whether `number` was added; false for every number while not Known.
  bool Contains(std::int32_t number) const {
    if (!known_) return false;
    std::int64_t word = WordOf(number) - base_;
    if (word < 0 || word >= std::int64_t(words_.size())) return false;
    return (words_[std::size_t(word)] >> BitOf(number)) & 1;
  }

  void Clear() {
    known_ = dropped_ = false;
    count_ = 0;
    base_ = 0;
    std::vector<std::uint64_t>().swap(words_);
  }

 private:
  static std::int64_t WordOf(std::int32_t number) {
    return (std::int64_t(number) - std::int64_t(INT32_MIN)) >> 6;
  }
  static unsigned BitOf(std::int32_t number) {
    return unsigned((std::int64_t(number) - std::int64_t(INT32_MIN)) & 63);
  }
  // At most twice what a list of the numbers would take, or 64 KiB.
  bool Affordable(std::size_t words) const {
    constexpr std::size_t kAlwaysAffordable = 64 * 1024 / sizeof(std::uint64_t);
    return words <= kAlwaysAffordable || words * sizeof(std::uint64_t) <= 8 * (count_ + 1);
  }
  void Drop() {
    Clear();
    dropped_ = true;
  }

  bool known_ = false;
  bool dropped_ = false;
  std::size_t count_ = 0;
  std::int64_t base_ = 0;  // the first word's index
  std::vector<std::uint64_t> words_;
};
