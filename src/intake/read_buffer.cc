// The shared read buffer.
#include "intake/read_buffer.h"

SharedBufferReader::SharedBufferReader(platform::Host& host, const RunSettings& settings,
                                       SharedReadBuffer& buffer) {
  if (settings.BufferIo) {
    reader_.emplace(host, buffer.Bytes(), kSharedHostBufferSize);
  } else {
    reader_.emplace(host);
  }
}

TextReader& SharedReadBuffer::MessageReader(platform::Host& host) {
  CloseMessage();
  if (!message_) message_.emplace(host);
  return *message_;
}

void SharedReadBuffer::KeepMessage(std::string_view path, const platform::FileTime& changed) {
  message_path_ = path;
  message_changed_ = changed;
}

TextReader* SharedReadBuffer::KeptMessage(std::string_view path, platform::FileTime* changed) {
  if (!message_ || message_path_.empty() || message_path_ != path ||
      !message_->Handle().IsOpen()) {
    return nullptr;
  }
  *changed = message_changed_;
  return &*message_;
}

void SharedReadBuffer::CloseMessage() {
  message_path_.clear();
  if (message_) message_->Close();
}
