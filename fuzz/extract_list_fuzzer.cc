// Fuzzes the extract-list readers. The input's first line is the archive
// name looked up; the rest is EXTRACT.LST. Both look-ups run through the
// shared buffer and through the reader's own and must agree.
#include <string>

#include "config/settings.h"
#include "fuzz_support.h"
#include "intake/extract_list.h"
#include "intake/read_buffer.h"
#include "launcher/launcher_state.h"
#include "platform/host.h"
#include "run/run_context.h"
#include "run/run_state.h"

namespace {

// The run the look-ups belong to, made once, before any input: the heap
// balance counts an input's own.
struct FuzzRun {
  platform::Host& host = FuzzHost();
  RunSettings settings;
  RunState run;
  MessageRecord message;
  LauncherState launcher;
  RunLog log{host};
  RunContext context{host, settings, run, message, launcher, log};
  SharedReadBuffer buffer;
};

FuzzRun& TheRun() {
  static FuzzRun run;
  return run;
}

struct Found {
  std::string group;
  std::string group_description;
  std::string description;
  std::string path;
  std::string tick_node;
  std::string tick_area;
  std::string tick_pw;

  bool operator==(const Found&) const = default;
};

Found Look(std::string_view archive_name, bool buffer_io) {
  FuzzRun& run = TheRun();
  run.settings.BufferIo = buffer_io;
  Found found;
  Text group;
  Text description;
  // The list the fuzzer wrote is always there to read: an end of the run
  // (an unreadable list) would be a fault of the reader.
  if (FindExtractGroup(run.context, run.buffer, archive_name, &group, &description)) {
    __builtin_trap();
  }
  found.group = group.str();
  if (!group.empty()) found.group_description = description.str();
  ExtractEntry entry;
  entry.Path = "/srv/out/";
  entry.TickArea = "FAQS";
  // Without a match the archive name itself stands in for a group word.
  if (ReadExtractEntry(run.context, run.buffer, group.empty() ? archive_name : group.view(),
                       &entry)) {
    __builtin_trap();
  }
  found.description = entry.Description.str();
  found.path = entry.Path.str();
  found.tick_node = entry.TickNode.str();
  found.tick_area = entry.TickArea.str();
  found.tick_pw = entry.TickPw.str();
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TheRun().run.HomeDir = FuzzDirectory();
  HeapBalance heap(TheRun().host);
  std::string_view rest = InputText(data, size);
  std::string_view archive_name = TakeUpTo(&rest, '\n');
  WriteFuzzFile("EXTRACT.LST", rest);
  Found shared = Look(archive_name, true);
  Found own = Look(archive_name, false);
  FUZZ_CHECK(shared == own);
  // The group is upper-cased.
  for (char c : own.group) FUZZ_CHECK(c < 'a' || c > 'z');
  return 0;
}
