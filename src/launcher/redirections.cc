// Redirection items: an operator, blanks, and a name up to the next
// delimiter; each name stored as a counted, zero-ended heap text.
#include "launcher/redirections.h"

#include <cstring>
#include <string>
#include <utility>

#include "common/text.h"
#include "launcher/delimiters.h"
#include "platform/platform.h"

namespace {

// Which target an operator fills and whether it appends.
struct Operator {
  std::uint8_t** target;
  bool append;
};

// Reads the operator at `*at` and moves past it.
Operator ReadOperator(std::string_view text, std::size_t* at, RedirectionTargets* targets) {
  // After "<" neither "&" nor ">" is an operator: a name always follows.
  if (text[(*at)++] == '<') return {&targets->In, false};
  Operator op{&targets->Out, false};
  if (*at < text.size() && text[*at] == '&') {
    op.target = &targets->Err;
    ++*at;
  }
  if (*at < text.size() && text[*at] == '>') {
    op.append = true;
    ++*at;
  }
  return op;
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlankOrTab(text[at])) ++at;
  return at;
}

// A counted, zero-ended copy of `name`, with ">" in front when appending.
std::uint8_t* NewTarget(platform::Host& host, std::string_view name, bool append) {
  std::size_t length = name.size() + (append ? 1 : 0);
  // The count byte cannot hold a longer name; cut, it would name another file.
  if (length > 255) return nullptr;
  auto* target = static_cast<std::uint8_t*>(platform::HeapAllocate(host, length + 2));
  if (target == nullptr) return nullptr;
  target[0] = static_cast<std::uint8_t>(length);
  if (append) target[1] = '>';
  std::memcpy(target + 1 + (append ? 1 : 0), name.data(), name.size());
  target[length + 1] = 0;
  return target;
}

}  // namespace

std::string_view TargetText(const std::uint8_t* target) {
  if (target == nullptr) return {};
  return {reinterpret_cast<const char*>(target + 1), target[0]};
}

bool ParseRedirections(platform::Host& host, std::string* arguments, std::size_t start,
                       RedirectionTargets* targets) {
  std::string_view text = *arguments;
  std::string kept(text.substr(0, start - 1));
  std::size_t at = start - 1;
  while (at < text.size()) {
    if (text[at] != '<' && text[at] != '>') {
      kept += text[at++];
      continue;
    }
    Operator op = ReadOperator(text, &at, targets);
    at = SkipBlanks(text, at);
    std::size_t name_start = at;
    while (at < text.size() && !launcher::IsDelimiter(text[at])) ++at;
    if (at == name_start) return false;
    if (*op.target != nullptr) return false;
    *op.target = NewTarget(host, text.substr(name_start, at - name_start), op.append);
    if (*op.target == nullptr) return false;
    // The blanks after an item go with it; what follows them stays, still
    // a word of its own after one that stood right before the item.
    at = SkipBlanks(text, at);
    if (at < text.size() && text[at] != '<' && text[at] != '>' && !kept.empty() &&
        !IsBlankOrTab(kept.back())) {
      kept += ' ';
    }
  }
  *arguments = std::move(kept);
  return true;
}

bool DescribeRedirections(platform::Host& host, std::string_view text, std::string* words_out) {
  words_out->clear();
  std::size_t first = text.find_first_of("<>");
  if (first == std::string_view::npos) return true;
  std::string arguments(text);
  RedirectionTargets targets;
  bool valid = ParseRedirections(host, &arguments, first + 1, &targets);
  std::string& words = *words_out;
  const struct {
    const std::uint8_t* target;
    const char* stream;
  } streams[] = {{targets.In, "standard input"},
                 {targets.Out, "standard output"},
                 {targets.Err, "standard error"}};
  for (const auto& stream : streams) {
    std::string_view name = TargetText(stream.target);
    if (name.empty()) continue;
    if (!words.empty()) words += ", ";
    words += stream.stream;
    if (stream.target == targets.In) {
      words += " from ";
    } else if (name.front() == '>') {
      words += " appended to ";
      name.remove_prefix(1);
    } else {
      words += " to ";
    }
    words += name;
  }
  ReleaseRedirections(host, &targets);
  return valid;
}

void ReleaseRedirections(platform::Host& host, RedirectionTargets* targets) {
  for (std::uint8_t** target : {&targets->In, &targets->Out, &targets->Err}) {
    platform::HeapFree(host, *target);
    *target = nullptr;
  }
}
