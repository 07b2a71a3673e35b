// Splitting DEXTAL's file specification.
#include "tools/dextal/file_spec.h"

#include "common/paths.h"

FileSpec SplitSpec(std::string_view spec) {
  FileSpec out;
  out.directory = std::string(DirectoryPart(spec).substr(0, kSpecDirectoryWidth));
  out.pattern = out.directory + std::string(FileNamePart(spec).view());
  return out;
}
