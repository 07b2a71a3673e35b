// The syntax of the configuration file, read strictly, so that a statement
// is taken as the sysop meant it or refused with its line:
//
//   - A statement is KEY = VALUE; and lies on one line; several may share
//     a line. A double-quoted value runs to the next double quote on its
//     line, so ";" and "=" inside the quotes belong to the value.
//   - A line whose first character other than blanks and tabs is "#" or
//     ";" is a comment.
//   - Blanks, tabs and line ends between statements mean nothing; a Ctrl-Z
//     ends the data, as a DOS editor leaves it, and anything but blanks
//     and line ends after it is a problem on its line.
//   - A UTF-8 byte-order mark before the first line, as a Windows editor
//     saves it, is skipped.
//
// Where every statement lies in the file is kept, so that the write-back
// can change the digits of one value and keep every other byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct ConfigStatement {
  std::string Key;    // as written, without the blanks around it
  std::string Value;  // as written, quotes included, without the blanks around it
  int Line = 0;       // counted from 1
  std::size_t ValueStart = 0;  // where Value lies in the text
  std::size_t ValueEnd = 0;
};

/// A statement that cannot be taken as written: its line (0 for the file
/// as a whole) and what was expected there.
struct ConfigProblem {
  int Line = 0;
  std::string Text;
};

struct ParsedConfig {
  std::vector<ConfigStatement> Statements;
  std::vector<ConfigProblem> Problems;
};

/// The statements of `text` in their order, and a problem for each stretch
/// that is not a whole statement (no "=", no ";", a quote not closed, no
/// key). A refused statement is left out and reading goes on after it.
ParsedConfig ParseConfigText(std::string_view text);

/// True when `value` (as in ConfigStatement) is a double-quoted text; the
/// text between the quotes into `*inner`.
bool IsQuotedValue(std::string_view value, std::string_view* inner = nullptr);
