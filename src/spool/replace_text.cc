/*
 * Writes a text under a temporary name and moves it over the target only once that write has
 * succeeded.
 */
#include "spool/replace_text.h"

#include <cerrno>

namespace spool {

platform::Failure ReplaceWithText(platform::Host& host, std::string_view temporary,
                                   std::string_view path, std::string_view text) {
  platform::Failure failure = platform::WriteNewFileExact(host, temporary, text);
  if (failure.failed() && failure.host_errno == EEXIST) {
    // What a crash left between the write and the replacement.
    platform::DeleteFile(host, temporary);
    failure = platform::WriteNewFileExact(host, temporary, text);
  }
  if (failure.failed()) return failure;
  failure = platform::ReplaceFile(host, temporary, path);
  // The failure is already kept, so the result of this delete cannot hide why the replacement
  // failed.
  if (failure.failed()) platform::DeleteFile(host, temporary);
  return failure;
}

}  // namespace spool
