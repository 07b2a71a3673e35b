// The shared read buffer.
#include "intake/read_buffer.h"

#include "config/settings.h"

char* SharedReadBuffer() {
  static char buffer[kSharedHostBufferSize];
  return buffer;
}

SharedBufferReader::SharedBufferReader() {
  if (Settings.BufferIo) {
    reader_.emplace(SharedReadBuffer(), kSharedHostBufferSize);
  } else {
    reader_.emplace();
  }
}
