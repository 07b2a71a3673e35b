// The five steps of the archive-name mapping and the final device-name
// check, on one working text.
#include "intake/name_mapping.h"

#include <string>

#include "common/text.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t kBaseNameLength = 8;
constexpr std::string_view kReservedNames = "COM CON PRN LPT";

// Only upper-case letters and digits: the caller has upper-cased the name,
// so anything else (underscore and hyphen included) is punctuation here.
bool IsLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

void Report(NameMappingTrace* trace, int step, const std::string& name) {
  if (trace != nullptr) trace->AfterStep(step, name);
}

void KeepLastPathElement(std::string& name) {
  std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
}

void ReplaceCharacters(std::string& name, std::string_view replaced_chars) {
  for (char& c : name) {
    if (replaced_chars.find(c) != std::string_view::npos) c = '_';
  }
}

void DropFaqAndTrimEnd(std::string& name) {
  std::size_t faq = name.find("FAQ");
  if (faq != std::string::npos) name.erase(faq, 3);
  while (!name.empty() && !IsLetterOrDigit(name.back())) name.pop_back();
}

// Deletes punctuation from the front until the name fits; the last
// character (a letter or digit after step 3) is never looked at.
void SqueezeFromFront(std::string& name) {
  std::size_t i = 0;
  while (i + 1 < name.size() && name.size() > kBaseNameLength) {
    if (IsLetterOrDigit(name[i])) {
      ++i;
    } else {
      name.erase(i, 1);
    }
  }
}

void KeepTail(std::string& name) {
  if (name.size() > kBaseNameLength) name.erase(0, name.size() - kBaseNameLength);
}

bool IsAcceptable(const std::string& name) {
  if (name.empty()) return false;
  return !(name.size() == 3 && kReservedNames.find(name) != std::string_view::npos);
}

constexpr int kTimeNames = 60 * 100;

FaqBaseName TimeName(int second, int hundredths) {
  FaqBaseName name = "FAQ";
  name += IntToText(second);
  name += IntToText(hundredths);
  return name;
}

}  // namespace

FaqBaseName FileNameFromArchiveName(platform::Host& host, std::string_view archive_name,
                                    std::string_view replaced_chars,
                                    NameMappingTrace* trace,
                                    TimeNameCheck* check) {
  std::string name(Text(archive_name).view());
  KeepLastPathElement(name);
  Report(trace, 1, name);
  ReplaceCharacters(name, replaced_chars);
  Report(trace, 2, name);
  if (name.size() > kBaseNameLength) {
    DropFaqAndTrimEnd(name);
    Report(trace, 3, name);
    SqueezeFromFront(name);
    Report(trace, 4, name);
    KeepTail(name);
    Report(trace, 5, name);
  }
  if (!IsAcceptable(name)) {
    if (trace != nullptr) trace->UnacceptableName();
    return UniqueTimeName(host, check);
  }
  return name;
}

FaqBaseName UniqueTimeName(platform::Host& host, TimeNameCheck* check) {
  platform::DateTime now = platform::Now(host);
  int second = now.second;
  int hundredths = now.hundredths;
  for (int tries = 0; tries < kTimeNames; ++tries) {
    FaqBaseName name = TimeName(second, hundredths);
    if (check == nullptr || !check->Taken(name)) return name;
    if (++hundredths == 100) {
      hundredths = 0;
      second = (second + 1) % 60;
    }
  }
  return TimeName(now.second, now.hundredths);
}
