// Recognising FAQ postings: a message is a FAQ when a "SUBJECT: " and an
// "ARCHIVE-NAME: " line stand among its first 30 lines. The window covers
// the header block and the first lines of the body alike.
#pragma once

#include <string>
#include <string_view>

#include "config/settings.h"
#include "intake/read_buffer.h"
#include "platform/platform.h"
#include "run/run_state.h"

/// Lines looked at per message.
inline constexpr int kHeaderWindow = 30;

/// Reads the first lines of `message_file` (through the message reader of
/// `buffer`, which keeps a FAQ open for its filing: KeptMessage) and
/// leaves the first non-empty values of the two keys in `message->Subject`
/// and `->ArchiveName` (both cleared first, so they always describe this
/// file; the rest of it is not touched). True when both keys were found. A key must stand at the start of its line, matched without
/// regard to case, the blank after the colon included; the value is kept
/// in its case with the blanks around it removed. A key with an empty value
/// counts as found, but leaves its field empty so a later line can fill it
/// (and count again). A file that cannot be opened gives false.
bool ReadMessageHeaders(platform::Host& host, const RunSettings& settings,
                        SharedReadBuffer& buffer, std::string_view message_file,
                        MessageRecord* message);

/// What the header reader found of the message file besides its headers.
struct MessageFileState {
  /// Both keys were found: ReadMessageHeaders's result.
  bool Faq = false;
  /// The file is there but could not be opened or read (a denied access,
  /// a directory in its place, a read error): a message that may be a FAQ
  /// all the same, and must be read again. Failure is the open's or the
  /// read's, as the platform returned it.
  bool Unreadable = false;
  platform::Failure Failure;
  /// Whether it opened, and then its time of last change.
  bool Opened = false;
  platform::FileTime Changed;
};

/// ReadMessageHeaders, telling also how the file was met.
MessageFileState ReadMessageFile(platform::Host& host, SharedReadBuffer& buffer,
                                 std::string_view message_file, MessageRecord* message);

/// The words for why the file could not be read: the host's, else the DOS
/// error's number.
std::string UnreadableReason(const MessageFileState& state);
