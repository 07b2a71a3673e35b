// Fuzzes the header reader: the input is a message file, read once
// through the shared buffer and once through the reader's own; both must
// find the same.
#include <string>

#include "config/settings.h"
#include "fuzz_support.h"
#include "intake/message_headers.h"
#include "intake/read_buffer.h"
#include "platform/host.h"
#include "run/run_state.h"

namespace {

// The host the reads go to and the shared buffer, made once, before any
// input: the heap balance counts an input's own.
struct FuzzReader {
  platform::Host& host = FuzzHost();
  SharedReadBuffer buffer;
};

FuzzReader& Reader() {
  static FuzzReader reader;
  return reader;
}

struct Found {
  bool is_faq;
  std::string subject;
  std::string archive_name;
};

Found Read(const std::string& path, bool buffer_io) {
  RunSettings settings;
  settings.BufferIo = buffer_io;
  MessageRecord message;
  FuzzReader& reader = Reader();
  bool is_faq = ReadMessageHeaders(reader.host, settings, reader.buffer, path, &message);
  return {is_faq, message.Subject.str(), message.ArchiveName.str()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HeapBalance heap(Reader().host);
  std::string path = WriteFuzzFile("1", InputText(data, size));
  Found shared = Read(path, true);
  Found own = Read(path, false);
  FUZZ_CHECK(shared.is_faq == own.is_faq);
  FUZZ_CHECK(shared.subject == own.subject);
  FUZZ_CHECK(shared.archive_name == own.archive_name);
  // A value is kept without the blanks around it.
  for (const std::string* value : {&own.subject, &own.archive_name}) {
    FUZZ_CHECK(value->empty() || (value->front() != ' ' && value->back() != ' '));
  }
  return 0;
}
