// The MIME forms an article's text may come in: encoded-words in a
// Subject (RFC 2047), and a body in a named charset, quoted-printable or
// base64 (RFC 2045), as its header lines say.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

/// `header` with each encoded-word ("=?UTF-8?Q?Caf=C3=A9?=", "=?...?B?...?=")
/// decoded into UTF-8, the blanks between two adjacent ones dropped. A word
/// that is not well formed stays as it stands; one in a charset the host
/// does not know gives its bytes unconverted. A control character other
/// than TAB decoded from a word becomes a blank, so that the header stays
/// one line.
std::string DecodeEncodedWords(platform::Host& host, std::string_view header);

/// What the header lines of an article say of its body.
struct BodyEncoding {
  enum class Transfer { kAsIs, kQuotedPrintable, kBase64 };
  Transfer transfer = Transfer::kAsIs;
  std::string charset;     // as named, upper case; empty: none
  bool multipart = false;  // parts with headers of their own: left as they are

  /// Takes one line of the header block into account: Content-Type and
  /// Content-Transfer-Encoding, folded onto later lines too.
  void ReadHeaderLine(std::string_view line);

 private:
  std::string field_;  // the field being read, upper case; empty: another
  std::string content_type_;
};

/// Turns the lines of a body, as they stand in the article, into its text
/// in `target` (the host's name of a charset): the transfer encoding
/// undone, then the charset converted. A body that names no charset, or
/// US-ASCII, or one the host does not know, keeps its bytes (8-bit ones
/// too). Quoted-printable soft line breaks join lines; a decoded line feed
/// (base64's, or an encoded one) ends a line, and a decoded Ctrl-Z is
/// dropped.
class BodyDecoder {
 public:
  BodyDecoder(platform::Host& host, const BodyEncoding& encoding, std::string_view target);

  /// The next line of the article; the finished lines it gives are added
  /// to `*out`.
  void Line(std::string_view line, std::vector<std::string>* out);

  /// The end of the body: what is still held back.
  void Finish(std::vector<std::string>* out);

 private:
  void Emit(std::string text, std::vector<std::string>* out);

  platform::Host& host_;
  BodyEncoding::Transfer transfer_;
  std::string source_, target_;
  std::string pending_;        // a quoted-printable line not yet ended
  bool pending_open_ = false;  // the pending one ended in a soft break
  std::string base64_bytes_;   // decoded, no line feed yet
  unsigned base64_bits_ = 0;
  int base64_count_ = 0;
};
