// The message header reader.
#include "intake/message_headers.h"

#include "common/text.h"
#include "common/types.h"
#include "intake/read_buffer.h"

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

// Takes the value after `key` into `*field` when the line holds the key.
bool TakeValue(const Text& line, std::string_view key, Text* field) {
  if (!field->empty() || !StartsWithKey(line, key)) return false;
  *field = TrimBlanks(line.view().substr(key.size()));
  return true;
}

}  // namespace

bool ReadMessageHeaders(std::string_view message_file, bool* unreadable) {
  CurrentMessage.Subject = "";
  CurrentMessage.ArchiveName = "";
  if (unreadable != nullptr) *unreadable = false;
  SharedBufferReader reader;
  if (platform::DosError error = reader->Open(message_file)) {
    if (unreadable != nullptr) {
      // Missing, or no file to read at all (a directory, say): no message.
      *unreadable = error != platform::kFileNotFound && error != platform::kPathNotFound &&
                    error != platform::kAccessDenied;
    }
    return false;
  }
  int lines = 0;
  int matches = 0;
  Text line;
  while (lines < kHeaderWindow && matches < 2 && reader->ReadLine(&line)) {
    ++lines;
    if (TakeValue(line, "SUBJECT: ", &CurrentMessage.Subject)) ++matches;
    if (TakeValue(line, "ARCHIVE-NAME: ", &CurrentMessage.ArchiveName)) ++matches;
  }
  if (unreadable != nullptr) *unreadable = reader->Error() != platform::kNoError;
  return matches == 2;
}
