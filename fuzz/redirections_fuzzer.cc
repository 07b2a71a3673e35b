// Fuzzes the redirection parser on an argument text from its first "<" or
// ">", as the command-line builder calls it, and the words for a note.
#include <string>

#include "fuzz_support.h"
#include "launcher/redirections.h"
#include "platform/host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::Host& host = FuzzHost();
  HeapBalance heap(host);
  std::string arguments(InputText(data, size));
  const std::string before = arguments;
  std::size_t first = before.find_first_of("<>");
  if (first == std::string::npos) return 0;
  RedirectionTargets targets;
  bool parsed = ParseRedirections(host, &arguments, first + 1, &targets);
  // Parsed: the text before the first item stays, every item is out and
  // nothing was added; refused: the text is whole.
  if (parsed) {
    FUZZ_CHECK(arguments.starts_with(before.substr(0, first)));
    FUZZ_CHECK(arguments.find_first_of("<>") == std::string::npos);
    FUZZ_CHECK(arguments.size() < before.size());
  } else {
    FUZZ_CHECK(arguments == before);
  }
  for (const std::uint8_t* target : {targets.In, targets.Out, targets.Err}) {
    std::string_view text = TargetText(target);
    if (target == nullptr) continue;
    FUZZ_CHECK(!text.empty() && text != ">");
    FUZZ_CHECK(target[text.size() + 1] == 0);
    // Every name was taken from the text.
    FUZZ_CHECK(before.find(text.substr(text.front() == '>' ? 1 : 0)) != std::string::npos);
  }
  FUZZ_CHECK(!parsed || targets.In != nullptr || targets.Out != nullptr || targets.Err != nullptr);
  ReleaseRedirections(host, &targets);
  std::string words;
  FUZZ_CHECK(DescribeRedirections(host, before, &words) == parsed);
  FUZZ_CHECK(!parsed || !words.empty());
  return 0;
}
