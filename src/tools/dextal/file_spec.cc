// Splitting DEXTAL's file specification.
#include "tools/dextal/file_spec.h"

#include "common/paths.h"

namespace {

// DEXTAL reads its specification as DOS did: the name cut to 8 characters,
// the dot and extension to 4.
std::string DosNamePart(std::string_view spec) {
  std::string_view leaf = spec.substr(DirectoryPart(spec).size());
  std::size_t dot = leaf.find('.');
  std::string out(leaf.substr(0, dot).substr(0, 8));
  if (dot != std::string_view::npos) out += leaf.substr(dot, 4);
  return out;
}

}  // namespace

FileSpec SplitSpec(std::string_view spec) {
  FileSpec out;
  out.directory = std::string(DirectoryPart(spec).substr(0, kSpecDirectoryWidth));
  out.pattern = out.directory + DosNamePart(spec);
  return out;
}
