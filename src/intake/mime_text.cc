// Encoded-words, quoted-printable, base64 and the body's charset.
#include "intake/mime_text.h"

#include "common/text.h"
#include "platform/platform.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Feeds base64 text into the bit register; whole bytes go to `*out`.
// Anything not of the alphabet (line ends, "=" padding) is passed over.
void FeedBase64(std::string_view text, unsigned* bits, int* count, std::string* out) {
  for (char c : text) {
    int value = Base64Value(c);
    if (value < 0) continue;
    *bits = (*bits << 6) | static_cast<unsigned>(value);
    *count += 6;
    if (*count >= 8) {
      *count -= 8;
      *out += static_cast<char>((*bits >> *count) & 0xFF);
    }
  }
  *bits &= (1u << *count) - 1;
}

// A name the host converts from, or empty when the bytes stay as they are.
std::string ConvertibleCharset(std::string_view charset) {
  std::string name = UpperCase(charset);
  if (name.empty() || name == "US-ASCII" || name == "ASCII") return {};
  return name;
}

std::string Converted(platform::Host& host, std::string_view bytes, std::string_view from,
                      std::string_view to) {
  std::string out;
  if (from.empty() || to.empty() || !platform::ConvertCharset(host, bytes, from, to, &out)) {
    return std::string(bytes);
  }
  return out;
}

// One encoded-word at the start of `text`: its decoded UTF-8 text and its
// length. False when `text` begins with none.
bool TakeEncodedWord(platform::Host& host, std::string_view text, std::string* decoded,
                     std::size_t* length) {
  if (!text.starts_with("=?")) return false;
  std::size_t charset_end = text.find('?', 2);
  if (charset_end == std::string_view::npos || charset_end + 2 >= text.size() ||
      text[charset_end + 2] != '?') {
    return false;
  }
  char encoding = text[charset_end + 1];
  std::size_t end = text.find("?=", charset_end + 3);
  if (end == std::string_view::npos) return false;
  std::string_view charset = text.substr(2, charset_end - 2);
  charset = charset.substr(0, charset.find('*'));  // RFC 2231's language
  std::string_view payload = text.substr(charset_end + 3, end - charset_end - 3);
  if (payload.find_first_of(" \t") != std::string_view::npos) return false;
  std::string bytes;
  if (encoding == 'Q' || encoding == 'q') {
    for (std::size_t i = 0; i < payload.size(); ++i) {
      if (payload[i] == '_') {
        bytes += ' ';
      } else if (payload[i] == '=' && i + 2 < payload.size() &&
                 HexValue(payload[i + 1]) >= 0 && HexValue(payload[i + 2]) >= 0) {
        bytes += static_cast<char>(HexValue(payload[i + 1]) * 16 + HexValue(payload[i + 2]));
        i += 2;
      } else {
        bytes += payload[i];
      }
    }
  } else if (encoding == 'B' || encoding == 'b') {
    unsigned bits = 0;
    int count = 0;
    FeedBase64(payload, &bits, &count, &bytes);
  } else {
    return false;
  }
  // A header is one line: a line end or Ctrl-Z decoded into it would
  // begin a line of its own in the contents list and the description file.
  for (char& c : bytes) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = ' ';
  }
  std::string from = ConvertibleCharset(charset);
  *decoded = from.empty() ? bytes : Converted(host, bytes, from, "UTF-8");
  *length = end + 2;
  return true;
}

std::string DecodeQuotedPrintableLine(std::string_view line, bool* soft_break) {
  // Blanks at the end of a line were added in transport (RFC 2045 6.7).
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  *soft_break = line.ends_with('=');
  if (*soft_break) line.remove_suffix(1);
  std::string bytes;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '=' && i + 2 < line.size() && HexValue(line[i + 1]) >= 0 &&
        HexValue(line[i + 2]) >= 0) {
      bytes += static_cast<char>(HexValue(line[i + 1]) * 16 + HexValue(line[i + 2]));
      i += 2;
    } else {
      bytes += line[i];
    }
  }
  return bytes;
}

}  // namespace

std::string DecodeEncodedWords(platform::Host& host, std::string_view header) {
  std::string out;
  std::string blanks;  // between the last encoded-word and what follows
  bool after_word = false;
  for (std::size_t at = 0; at < header.size();) {
    std::string decoded;
    std::size_t length = 0;
    if (TakeEncodedWord(host, header.substr(at), &decoded, &length)) {
      if (!after_word) out += blanks;
      blanks.clear();
      out += decoded;
      after_word = true;
      at += length;
      continue;
    }
    char c = header[at++];
    if (c == ' ' || c == '\t') {
      blanks += c;
      continue;
    }
    out += blanks;
    blanks.clear();
    out += c;
    after_word = false;
  }
  return out + blanks;
}

void BodyEncoding::ReadHeaderLine(std::string_view line) {
  bool folded = !line.empty() && (line[0] == ' ' || line[0] == '\t');
  if (!folded) {
    std::size_t colon = line.find(':');
    field_ = colon == std::string_view::npos ? std::string() : UpperCase(line.substr(0, colon));
    if (colon != std::string_view::npos) line = line.substr(colon + 1);
    if (field_ == "CONTENT-TYPE") content_type_.clear();
  }
  if (field_ == "CONTENT-TRANSFER-ENCODING") {
    std::string value = UpperCase(TrimBlanks(line));
    if (value == "QUOTED-PRINTABLE") transfer = Transfer::kQuotedPrintable;
    else if (value == "BASE64") transfer = Transfer::kBase64;
    else if (!value.empty()) transfer = Transfer::kAsIs;
    return;
  }
  if (field_ != "CONTENT-TYPE") return;
  content_type_ += std::string(line) + " ";
  std::string upper = UpperCase(content_type_);
  multipart = TrimBlanks(upper).starts_with("MULTIPART/");
  std::size_t at = upper.find("CHARSET=");
  charset.clear();
  if (at == std::string::npos) return;
  std::string_view value = std::string_view(content_type_).substr(at + 8);
  if (value.starts_with('"')) {
    value.remove_prefix(1);
    value = value.substr(0, value.find('"'));
  } else {
    value = value.substr(0, value.find_first_of("; \t"));
  }
  charset = UpperCase(value);
}

BodyDecoder::BodyDecoder(platform::Host& host, const BodyEncoding& encoding,
                         std::string_view target)
    : host_(host),
      transfer_(encoding.multipart ? BodyEncoding::Transfer::kAsIs : encoding.transfer),
      source_(encoding.multipart ? std::string() : ConvertibleCharset(encoding.charset)),
      target_(target) {}

// A decoded line end ends the line there; a decoded Ctrl-Z, which would end
// the file for a DOS reader, is dropped.
void BodyDecoder::Emit(std::string text, std::vector<std::string>* out) {
  std::string_view rest = text;
  for (;;) {
    std::size_t end = rest.find('\n');
    std::string line(rest.substr(0, end));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::erase(line, '\x1A');
    out->push_back(Converted(host_, line, source_, target_));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

void BodyDecoder::Line(std::string_view line, std::vector<std::string>* out) {
  switch (transfer_) {
    case BodyEncoding::Transfer::kAsIs:
      Emit(std::string(line), out);
      return;
    case BodyEncoding::Transfer::kQuotedPrintable: {
      bool soft = false;
      pending_ += DecodeQuotedPrintableLine(line, &soft);
      pending_open_ = soft;
      if (!soft) {
        Emit(std::move(pending_), out);
        pending_.clear();
      }
      return;
    }
    case BodyEncoding::Transfer::kBase64: {
      FeedBase64(line, &base64_bits_, &base64_count_, &base64_bytes_);
      for (std::size_t end; (end = base64_bytes_.find('\n')) != std::string::npos;) {
        Emit(base64_bytes_.substr(0, end), out);
        base64_bytes_.erase(0, end + 1);
      }
      return;
    }
  }
}

void BodyDecoder::Finish(std::vector<std::string>* out) {
  if (pending_open_ || !pending_.empty()) Emit(std::move(pending_), out);
  pending_.clear();
  pending_open_ = false;
  if (!base64_bytes_.empty()) Emit(std::move(base64_bytes_), out);
  base64_bytes_.clear();
}
