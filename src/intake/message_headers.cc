// The message header reader.
#include "intake/message_headers.h"

#include <string>
#include <utility>

#include "common/text.h"

namespace {

// True when `line` begins with `key`, which is in upper case, compared
// without regard to the letter case of `line`.
bool StartsWithKey(std::string_view line, std::string_view key) {
  if (line.size() < key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != key[i]) return false;
  }
  return true;
}

// Takes the value after `key` into `*field` when the line holds the key:
// the value of the line's first 255 characters, as a Text holds it, and,
// when `whole` is given, the value of the whole line there.
bool TakeValue(const std::string& line, std::string_view key, Text* field,
               std::string* whole = nullptr) {
  if (!field->empty() || !StartsWithKey(line, key)) return false;
  Text cut = line;
  *field = TrimBlanks(cut.view().substr(key.size()));
  if (whole != nullptr) {
    *whole = field->empty() ? std::string() : std::string(TrimBlanks(std::string_view(line).substr(key.size())));
  }
  return true;
}

}  // namespace

bool ReadMessageHeaders(platform::Host& host, const RunSettings& /*settings*/,
                        SharedReadBuffer& buffer, std::string_view message_file,
                        MessageRecord* message) {
  return ReadMessageFile(host, buffer, message_file, message).Faq;
}

// The message is read through the buffer's own message reader, BUFFERIO
// or not: on the host both read as much in one call, and a FAQ stays open
// there for its filing.
MessageFileState ReadMessageFile(platform::Host& host, SharedReadBuffer& buffer,
                                 std::string_view message_file, MessageRecord* message) {
  message->Subject = "";
  message->ArchiveName = "";
  message->WholeArchiveName.clear();
  MessageFileState state;
  TextReader* reader = &buffer.MessageReader(host);
  if (platform::Failure failure = reader->Open(message_file, &state.Changed); failure.failed()) {
    // Only a missing file is no message. One that is there but cannot be
    // opened (mode 600, a directory in its place) may be a FAQ, and is
    // read again rather than passed over for good.
    state.Unreadable = failure != platform::kFileNotFound && failure != platform::kPathNotFound;
    state.Failure = std::move(failure);
    return state;
  }
  state.Opened = true;
  // A wire-format article needs no undoing here: a key stands at the start
  // of its line and begins with a letter, so a line whose dot was doubled
  // and the final "." line match no key either way, and each is one line
  // of the window as in the article. The body copy undoes them.
  int lines = 0;
  int matches = 0;
  std::string line;
  while (lines < kHeaderWindow && matches < 2 && reader->ReadLine(&line)) {
    ++lines;
    if (TakeValue(line, "SUBJECT: ", &message->Subject)) ++matches;
    if (TakeValue(line, "ARCHIVE-NAME: ", &message->ArchiveName, &message->WholeArchiveName)) {
      ++matches;
    }
  }
  if (reader->Error() != platform::kNoError) {
    state.Unreadable = true;
    state.Failure = reader->FirstFailure();
  }
  state.Faq = matches == 2;
  // A FAQ's body is copied from here; any other message is done with.
  if (state.Faq && !state.Unreadable) {
    buffer.KeepMessage(message_file, state.Changed);
  } else {
    buffer.CloseMessage();
  }
  return state;
}

std::string UnreadableReason(const MessageFileState& state) {
  if (state.Failure.host_errno != 0) return platform::FailureReason(state.Failure);
  return "DOS error " + std::to_string(state.Failure.error);
}
