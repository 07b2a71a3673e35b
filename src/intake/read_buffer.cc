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
