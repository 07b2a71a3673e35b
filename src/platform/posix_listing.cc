// A directory read whole, with its failure told apart from its end, and the
// status that tells one version of a file from another.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/host.h"
#include "platform/internal.h"

namespace platform {

Failure ListDirectory(Host& host, std::string_view pattern, std::uint8_t attribute_mask,
                       std::vector<FindEntry>* entries) {
  internal::PathCall call(host, pattern);
  entries->clear();
  if (Failure fault = internal::InjectedFault(host, testing::Operation::kList); fault.failed()) return fault;
  // A search ends in kNoMoreFiles whether the directory was read to its end
  // or could not be read at all. A pattern with wildcards opens the
  // directory to read it, and that open's own failure tells the two apart;
  // a plain name is looked up without it, so its directory is opened here.
  std::size_t cut = pattern.rfind(kPathSeparator);
  std::string_view leaf = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  if (leaf.find_first_of("*?") == std::string_view::npos) {
    std::string directory =
        ResolveName(host, cut == std::string_view::npos ? "." : pattern.substr(0, cut + 1));
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
      int saved = errno;
      return internal::Fail(host, saved == ENOENT || saved == ENOTDIR ? kPathNotFound
                                                                : DosErrorFromErrno(saved),
                            saved);
    }
    ::closedir(dir);
  }
  FindSearch search(host);
  FindEntry entry;
  Failure error = search.Begin(pattern, attribute_mask, &entry, true);
  for (; error == kNoError; error = search.Next(&entry)) entries->push_back(entry);
  if (error == kNoMoreFiles) return {};
  return error;
}

Failure GetFileStatus(Host& host, std::string_view path, FileStatus* status) {
  internal::PathCall call(host, path);
  internal::NameCall(host, "get file status");
  // A path that is there as spelled is what the case-blind look-up would
  // give: one query, and the look-up only when it is not.
  std::string used = FullPath(path);
  struct stat st;
  int result = ::stat(used.c_str(), &st);
  if (result != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    used = ResolveName(host, path);
    result = ::stat(used.c_str(), &st);
  }
  if (result != 0) {
    int saved = errno;
    return internal::Fail(host, saved == ENOENT ? kFileNotFound : DosErrorFromErrno(saved), saved);
  }
  if (!S_ISREG(st.st_mode)) return internal::Fail(host, kAccessDenied, EISDIR);
  status->size = st.st_size;
  status->modified = {st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
  status->device = st.st_dev;
  status->inode = st.st_ino;
  return {};
}

}  // namespace platform
