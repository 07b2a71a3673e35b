// ShortString<N>: the system's text type. A length and at most N characters
// (N <= 255); a longer value is cut to N characters whenever it is stored,
// so every field's width is visible where it is declared. Bytes are 8-bit
// code page 437 text; nothing here assumes UTF-8.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

template <std::size_t N>
class ShortString {
  static_assert(N >= 1 && N <= 255, "a text holds at most 255 characters");

 public:
  static constexpr std::size_t kCapacity = N;

  ShortString() = default;
  ShortString(std::string_view text) { Assign(text); }
  ShortString(const char* text) { Assign(text); }
  ShortString(const std::string& text) { Assign(text); }
  template <std::size_t M>
  ShortString(const ShortString<M>& other) { Assign(other.view()); }

  ShortString& operator=(std::string_view text) { return Assign(text); }
  ShortString& operator=(const char* text) { return Assign(text); }
  ShortString& operator=(const std::string& text) { return Assign(text); }
  template <std::size_t M>
  ShortString& operator=(const ShortString<M>& other) {
    return Assign(other.view());
  }

  ShortString& operator+=(std::string_view text) {
    std::size_t room = N - length_;
    std::size_t add = std::min(room, text.size());
    std::copy_n(text.data(), add, data_ + length_);
    length_ = static_cast<std::uint8_t>(length_ + add);
    return *this;
  }
  ShortString& operator+=(char c) { return *this += std::string_view(&c, 1); }

  std::string_view view() const { return {data_, length_}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  char operator[](std::size_t i) const { return data_[i]; }
  char front() const { return data_[0]; }
  char back() const { return data_[length_ - 1]; }

  /// Cuts the text to at most `length` characters.
  void Truncate(std::size_t length) {
    if (length < length_) length_ = static_cast<std::uint8_t>(length);
  }

  bool operator==(std::string_view other) const { return view() == other; }
  template <std::size_t M>
  bool operator==(const ShortString<M>& other) const {
    return view() == other.view();
  }

 private:
  ShortString& Assign(std::string_view text) {
    std::size_t n = std::min(N, text.size());
    std::copy_n(text.data(), n, data_);
    length_ = static_cast<std::uint8_t>(n);
    return *this;
  }

  std::uint8_t length_ = 0;
  char data_[N] = {};
};

/// The general text of 255 characters.
using Text = ShortString<255>;

// Concatenation gives a plain string; storing it in a ShortString cuts it.
template <std::size_t N>
std::string operator+(const ShortString<N>& a, std::string_view b) {
  std::string out(a.view());
  out += b;
  return out;
}
template <std::size_t N>
std::string operator+(std::string_view a, const ShortString<N>& b) {
  std::string out(a);
  out += b.view();
  return out;
}
template <std::size_t N, std::size_t M>
std::string operator+(const ShortString<N>& a, const ShortString<M>& b) {
  return a + b.view();
}
