// Reads a server's replies from a byte source through one buffer: status
// lines (at most 512 octets with their CR LF) and multi-line blocks fed to
// a BlockDecoder. What is read past a reply stays in the buffer for the
// next, so pipelined replies are read in order.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>

#include "net/door.h"
#include "tools/fetch/nntp/block_decoder.h"

namespace nntp {

/// Where the bytes come from: a connection, or memory in the fuzzer.
using ByteSource = std::function<net::IoResult(std::span<char> buffer)>;

enum class ReadStatus {
  kOk,
  kTooLong,   ///< a status line over 512 octets
  kBadLine,   ///< a status line with a bare LF or a NUL
  kBadBlock,  ///< a block with a bare LF or a NUL
  kIoFailed,  ///< the source failed, closed or timed out: see io()
};

class ResponseReader {
 public:
  /// The size of one read from the source.
  static constexpr std::size_t kBufferSize = 16384;
  /// The longest status line, CR LF included.
  static constexpr std::size_t kMaxStatusLine = 512;

  explicit ResponseReader(ByteSource source);

  /// One status line without its CR LF.
  ReadStatus ReadStatusLine(std::string& line);

  /// The data block that follows a status line, into `decoder` until its
  /// end line.
  ReadStatus ReadBlock(BlockDecoder& decoder);

  /// What the source said when a read gave kIoFailed.
  const net::IoResult& io() const { return io_; }

  /// Forgets what is buffered (after the connection changed, as with TLS).
  void Clear();

 private:
  bool Refill();

  ByteSource source_;
  std::string buffer_;
  std::size_t start_ = 0;  ///< first unread byte of buffer_
  net::IoResult io_;
};

}  // namespace nntp
