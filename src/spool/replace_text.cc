#include "spool/replace_text.h"

#include <cerrno>

namespace spool {

platform::DosError ReplaceWithText(platform::Host& host, std::string_view temporary,
                                   std::string_view path, std::string_view text) {
  platform::DosError error = platform::WriteNewFileExact(host, temporary, text);
  if (error != platform::kNoError && platform::LastHostErrno(host) == EEXIST) {
    // What a crash left between the write and the replacement.
    platform::DeleteFile(host, temporary);
    error = platform::WriteNewFileExact(host, temporary, text);
  }
  if (error != platform::kNoError) return error;
  error = platform::ReplaceFile(host, temporary, path);
  if (error != platform::kNoError) platform::DeleteFile(host, temporary);
  return error;
}

}  // namespace spool
