// Shared pieces of the fuzz targets: a scratch directory per process, the
// input written to a file in it, and a check that stops the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"

/// This process's Host, as a main keeps one: made at first use, kept for
/// the process's life, so that every input meets the same platform.
platform::Host& FuzzHost();

/// This process's scratch directory, ending in "/": made at first use,
/// removed with its contents when the process exits normally.
const std::string& FuzzDirectory();

/// Writes `bytes` to `name` in the scratch directory, replacing it, and
/// gives the file's full path. Aborts when the file cannot be written: a
/// target that silently reads nothing fuzzes nothing.
std::string WriteFuzzFile(std::string_view name, std::string_view bytes);

/// The fuzzer's input as text.
inline std::string_view InputText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// Splits `*rest` at its first `separator`: the part before it is given,
/// `*rest` keeps what follows (empty when there is no separator).
std::string_view TakeUpTo(std::string_view* rest, char separator);

/// Checks when it goes out of scope that `host`'s program heap holds what
/// it held when it was made: a reader that loses a block of the DOS heap
/// runs out of memory some nights later.
class HeapBalance {
 public:
  explicit HeapBalance(platform::Host& host);
  ~HeapBalance();
  HeapBalance(const HeapBalance&) = delete;
  HeapBalance& operator=(const HeapBalance&) = delete;

 private:
  platform::Host& host_;
  std::size_t in_use_;
};

/// A broken property: prints `what` and aborts, which libFuzzer records as
/// a crash with the input that caused it.
[[noreturn]] void FuzzFailure(const char* what);

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : FuzzFailure(#condition " (" __FILE__ ")"))
