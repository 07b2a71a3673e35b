// The shared read buffer.
#include "intake/read_buffer.h"

SharedBufferReader::SharedBufferReader(const RunSettings& settings, SharedReadBuffer& buffer) {
  if (settings.BufferIo) {
    reader_.emplace(buffer.Bytes(), kSharedHostBufferSize);
  } else {
    reader_.emplace();
  }
}
