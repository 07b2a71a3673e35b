// Recognising FAQ postings: a message is a FAQ when a "SUBJECT: " and an
// "ARCHIVE-NAME: " line stand among its first 30 lines. The window covers
// the header block and the first lines of the body alike.
#pragma once

#include <string_view>

/// Lines looked at per message.
inline constexpr int kHeaderWindow = 30;

/// Reads the first lines of `message_file` and leaves the first non-empty
/// values of the two keys in CurrentMessage.Subject and .ArchiveName (both
/// cleared first, so they always describe this file). True when both keys
/// were found. A key must stand at the start of its line, matched without
/// regard to case, the blank after the colon included; the value is kept
/// in its case with the blanks around it removed. A key with an empty value
/// counts as found, but leaves its field empty so a later line can fill it
/// (and count again). A file that cannot be opened gives false. With
/// `unreadable`, it tells whether the file is there but could not be read
/// for now (an open that failed other than for a missing file or a denied
/// access, or a read error): a message that may be a FAQ all the same.
bool ReadMessageHeaders(std::string_view message_file, bool* unreadable = nullptr);
