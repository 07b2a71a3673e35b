// What Talvorn says about itself on the console.
#include "driver/driver.h"

#include "platform/platform.h"

void WriteBanner(platform::Host& host) {
  platform::ConsoleWriteLine(host,
                             "Talvorn 1.0 - FAQ intake and TIC packaging for FidoNet-style BBSes");
  platform::ConsoleWriteLine(host, "Release of 03 Jun 1994, native edition");
  platform::ConsoleWriteLine(host,
                             "Files Usenet FAQ postings into archives announced by TIC files.");
}

void WriteHelp(platform::Host& host) {
  static constexpr const char* kHelp[] = {
      "Commandline parameters:",
      "",
      "  -DelLogs     Delete Talvorn logfiles.",
      "  -NoSearch    Skip the search for new FAQS.",
      "  -NoClean     Skip the compression and deletion of found FAQS.",
      "  -KeepCFG     Don't update CFG file.",
      "  -Rescan      Rescan for FAQ's, ignore lastcheck value.",
      "  -CFG=<Name>  Use an other CFG file.",
      "  -Report      Show what a run would do, change nothing.",
      "  -Check       Check TALVORN.CFG, EXTRACT.LST and what a run needs.",
      "  -h, --help   Show this help; --version shows the version.",
  };
  for (const char* line : kHelp) platform::ConsoleWriteLine(host, line);
}
