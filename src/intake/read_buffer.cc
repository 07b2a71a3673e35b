// The shared read buffer.
#include "intake/read_buffer.h"

#include "config/settings.h"

char* SharedReadBuffer() {
  static char buffer[kSharedReadBufferSize];
  return buffer;
}

SharedBufferReader::SharedBufferReader() {
  if (Settings.BufferIo) {
    reader_.emplace(SharedReadBuffer(), kSharedReadBufferSize);
  } else {
    reader_.emplace();
  }
}
