// Fuzzes the archive-name mapping with the filing character set and a
// wider one (the set is a parameter), as the caller gives the name
// (upper-cased) and raw, watching its steps.
#include <string>

#include "common/text.h"
#include "fuzz_support.h"
#include "intake/name_mapping.h"
#include "platform/host.h"

namespace {

// Steps 1 and 2 always report; 3, 4 and 5 all or none, in order.
class StepOrder : public NameMappingTrace {
 public:
  void AfterStep(int step, std::string_view name) override {
    FUZZ_CHECK(step == last_step_ + 1);
    last_step_ = step;
    if (step == 1) FUZZ_CHECK(name.find('/') == std::string_view::npos);
    if (step == 5) FUZZ_CHECK(name.size() <= 8);
  }
  void UnacceptableName() override { refused_ = true; }

  void CheckEnd() const { FUZZ_CHECK(last_step_ == 2 || last_step_ == 5); }
  bool refused() const { return refused_; }

 private:
  int last_step_ = 0;
  bool refused_ = false;
};

void Map(std::string_view archive_name, std::string_view replaced) {
  StepOrder trace;
  FaqBaseName name = FileNameFromArchiveName(FuzzHost(), archive_name, replaced, &trace);
  trace.CheckEnd();
  FUZZ_CHECK(!name.empty());
  for (char c : name.view()) FUZZ_CHECK(replaced.find(c) == std::string_view::npos);
  FUZZ_CHECK(!(name == "CON" || name == "PRN" || name == "COM" || name == "LPT"));
  if (trace.refused()) FUZZ_CHECK(name.view().starts_with("FAQ"));
  // Without the trace the mapping is the same (a time name may differ).
  FaqBaseName untraced = FileNameFromArchiveName(FuzzHost(), archive_name, replaced);
  FUZZ_CHECK(trace.refused() || untraced == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = InputText(data, size);
  Text upper = UpperText(input);
  for (std::string_view replaced : {kFilingReplacedChars, std::string_view("./\\<>%|[]-")}) {
    Map(upper, replaced);
    Map(input, replaced);
  }
  return 0;
}
