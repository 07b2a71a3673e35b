// The test of TMPPATH, shared by the run and -Check.
#include "config/tmp_path_check.h"

#include "platform/platform.h"

std::string TmpPathRefusal(platform::Host& host, std::string_view tmp_path, std::string_view home,
                           std::string_view faq_path, std::string_view out_path) {
  struct Other {
    std::string_view path;
    const char* name;
  };
  const std::string tmp(tmp_path);
  for (const Other& other : {Other{home, "the home directory"}, Other{faq_path, "FAQPATH"},
                             Other{out_path, "OUTPATH"}}) {
    if (other.path == tmp_path) {
      return "TMPPATH " + tmp + " is " + other.name +
             "; the packing of work directories would take its files";
    }
    if (other.path.starts_with(tmp_path)) {
      return "TMPPATH " + tmp + " holds " + other.name + " " + std::string(other.path) +
             "; the packing of work directories would take its files";
    }
  }
  if (platform::IsSharedDirectory(host, tmp_path)) {
    return "TMPPATH " + tmp +
           " is a directory every user writes into (world-writable and sticky); "
           "expected one of this program's own";
  }
  return {};
}
