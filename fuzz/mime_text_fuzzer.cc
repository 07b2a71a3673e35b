// Fuzzes the MIME decoding of articles: the input is an article, its header
// lines read for the body's encoding and each decoded for encoded-words,
// its body decoded into CP437 line by line. A decoded header stays one
// line, a decoded body line holds no line end or Ctrl-Z, and a header
// without "=?" comes back as it was.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "intake/mime_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::Host& host = FuzzHost();
  std::string_view rest = InputText(data, size);
  BodyEncoding encoding;
  while (!rest.empty()) {
    std::string_view line = TakeUpTo(&rest, '\n');
    if (line.empty()) break;
    encoding.ReadHeaderLine(line);
    std::string decoded = DecodeEncodedWords(host, line);
    FUZZ_CHECK(decoded.find_first_of("\r\n\x1A") == std::string::npos ||
               line.find_first_of("\r\n\x1A") != std::string_view::npos);
    if (line.find("=?") == std::string_view::npos) FUZZ_CHECK(decoded == line);
  }
  BodyDecoder decoder(host, encoding, "CP437");
  std::vector<std::string> lines;
  while (!rest.empty()) {
    std::string_view line = TakeUpTo(&rest, '\n');
    decoder.Line(line, &lines);
  }
  decoder.Finish(&lines);
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.find_first_of("\n\x1A") == std::string::npos);
  }
  return 0;
}
