// The strict reading of the configuration file's statements.
#include "config/config_syntax.h"

#include "common/shown_text.h"
#include "common/text.h"

namespace {

constexpr char kCtrlZ = 0x1A;
// What a Windows editor puts before the first line of a UTF-8 file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

class Scanner {
 public:
  // Where statements lie is kept as an offset into the whole text, so a
  // byte-order mark is stepped over rather than cut off.
  explicit Scanner(std::string_view text)
      : text_(text.substr(0, text.find(kCtrlZ))),
        after_ctrl_z_(text.size() > text_.size() ? text.substr(text_.size() + 1) : "") {
    if (text_.starts_with(kByteOrderMark)) pos_ = kByteOrderMark.size();
  }

  ParsedConfig Parse() {
    while (SkipSpace()) {
      if (at_line_start_ && (Peek() == '#' || Peek() == ';')) {
        SkipRestOfLine();
        continue;
      }
      Statement();
    }
    // A DOS editor ends the file with a Ctrl-Z; one with text after it is
    // a slip, and the statements behind it would be dropped unseen.
    if (after_ctrl_z_.find_first_not_of(" \t\r\n\x1A") != std::string_view::npos) {
      Problem(line_, "a Ctrl-Z " + ShownText(std::string_view(&kCtrlZ, 1)) +
                         " ends the data here, but text follows it that would not be read; "
                         "expected only blanks and line ends after a Ctrl-Z");
    }
    return std::move(result_);
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }

  // Steps over one character, counting lines: a line ends at LF, CR LF or
  // a CR alone.
  void Advance() {
    char c = text_[pos_++];
    if (c == '\n' || (c == '\r' && (AtEnd() || Peek() != '\n'))) {
      ++line_;
      at_line_start_ = true;
    } else if (!IsBlank(c) && c != '\r') {
      at_line_start_ = false;
    }
  }

  // Blanks, tabs and line ends; false at the end of the data.
  bool SkipSpace() {
    while (!AtEnd() && (IsBlank(Peek()) || IsLineEnd(Peek()))) Advance();
    return !AtEnd();
  }

  void SkipBlanks() {
    while (!AtEnd() && IsBlank(Peek())) Advance();
  }

  void SkipRestOfLine() {
    while (!AtEnd() && !IsLineEnd(Peek())) Advance();
  }

  // After a refused statement: on past its ";" when the line has one.
  void Recover() {
    while (!AtEnd() && !IsLineEnd(Peek()) && Peek() != ';') Advance();
    if (!AtEnd() && Peek() == ';') Advance();
  }

  void Problem(int line, std::string text) {
    result_.Problems.push_back({line, std::move(text)});
  }

  // A statement as a message may show it: what follows a TICKPW is the
  // TIC password, and stays out of the console and ERROR.LOG.
  static std::string ShownStatement(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && !IsBlank(text[end]) && text[end] != '"') ++end;
    std::string word = UpperCase(text.substr(0, end));
    if (word != "TICKPW" || end == text.size()) return ShownText(text);
    return ShownText(text.substr(0, end)) + " ... (" + std::to_string(text.size() - end) +
           " characters not shown)";
  }

  static std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
  }

  void Statement() {
    int line = line_;
    at_line_start_ = false;
    std::size_t start = pos_;
    while (!AtEnd() && !IsLineEnd(Peek()) && Peek() != ';' && Peek() != '=') Advance();
    std::string_view key = Trimmed(text_.substr(start, pos_ - start));
    if (AtEnd() || Peek() != '=') {
      if (key.empty()) {
        Problem(line, "an empty statement: expected KEY = VALUE; before the \";\"");
      } else {
        Problem(line, "expected \"=\" after the key in \"" + ShownStatement(key) + "\"");
      }
      Recover();
      return;
    }
    Advance();  // the "="
    if (key.empty()) {
      Problem(line, "expected a key before the \"=\"");
      Recover();
      return;
    }
    SkipBlanks();
    ConfigStatement statement;
    statement.Key = key;
    statement.Line = line;
    statement.ValueStart = pos_;
    if (!AtEnd() && Peek() == '"') {
      Advance();
      while (!AtEnd() && !IsLineEnd(Peek()) && Peek() != '"') Advance();
      if (AtEnd() || Peek() != '"') {
        Problem(line, "the value of " + ShownText(statement.Key) +
                          " has no closing double quote: expected \" before the end of the line");
        return;
      }
      Advance();
      statement.ValueEnd = pos_;
      SkipBlanks();
    } else {
      while (!AtEnd() && !IsLineEnd(Peek()) && Peek() != ';') Advance();
      std::string_view raw = text_.substr(statement.ValueStart, pos_ - statement.ValueStart);
      std::string_view value = Trimmed(raw);
      statement.ValueEnd = statement.ValueStart + value.size();
    }
    statement.Value =
        text_.substr(statement.ValueStart, statement.ValueEnd - statement.ValueStart);
    if (AtEnd() || Peek() != ';') {
      Problem(line, "expected \";\" at the end of the statement of " + ShownText(statement.Key));
      Recover();
      return;
    }
    Advance();  // the ";"
    result_.Statements.push_back(std::move(statement));
  }

  std::string_view text_;
  std::string_view after_ctrl_z_;
  std::size_t pos_ = 0;
  int line_ = 1;
  bool at_line_start_ = true;
  ParsedConfig result_;
};

}  // namespace

ParsedConfig ParseConfigText(std::string_view text) { return Scanner(text).Parse(); }

bool IsQuotedValue(std::string_view value, std::string_view* inner) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return false;
  if (inner != nullptr) *inner = value.substr(1, value.size() - 2);
  return true;
}
