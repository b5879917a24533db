#include "formats.h"

#include <cstring>
#include <map>

namespace oska {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads "n$" at `i` (digits then "$"); 0 and `i` unchanged when absent.
int ReadPosition(const std::string& text, std::size_t& i) {
  std::size_t j = i;
  int number = 0;
  while (j < text.size() && IsDigit(text[j])) {
    // Saturates above the highest number, which is then reported.
    if (number <= kMaxPosition) number = number * 10 + (text[j] - '0');
    ++j;
  }
  if (j == i || j >= text.size() || text[j] != '$' || number == 0) return 0;
  i = j + 1;
  return number;
}

// The argument type of a conversion with a length modifier, as printf's
// va_arg reads it; empty for an unknown pair.
std::string ArgumentOf(char conversion, const std::string& length) {
  switch (conversion) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      // Signedness does not change what is read from the argument list.
      if (length.empty() || length == "hh" || length == "h") return "int";
      if (length == "l") return "long";
      if (length == "ll" || length == "q" || length == "L") return "long long";
      if (length == "j") return "intmax_t";
      if (length == "z" || length == "Z") return "size_t";
      if (length == "t") return "ptrdiff_t";
      return std::string();
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      if (length.empty() || length == "l") return "double";
      if (length == "L" || length == "q" || length == "ll") return "long double";
      return std::string();
    case 'c':
      return length == "l" ? "wint_t" : "int";
    case 'C':
      return "wint_t";
    case 's':
      return length == "l" ? "wchar_t*" : "char*";
    case 'S':
      return "wchar_t*";
    case 'p':
      return "void*";
    case 'n':
      return "int*";
    default:
      return std::string();
  }
}

// Whether every "%" of `text` starts a conversion of glibc's strftime: an
// optional flag (_ - 0 ^ #), width and E or O modifier, then one of its
// conversion characters, at least twice. %n, %t and %s are left out: a date format has no
// use for them, while printf texts do.
bool IsDateFormat(const std::string& text) {
  std::size_t i = 0;
  int conversions = 0;
  while ((i = text.find('%', i)) != std::string::npos) {
    ++conversions;
    ++i;
    while (i < text.size() && std::strchr("_-0^#", text[i]) != nullptr) ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'O')) ++i;
    if (i >= text.size()) return false;
    if (std::strchr("aAbBcCdDeFgGhHIjklmMpPrRSTuUVwWxXyYzZ+%", text[i]) == nullptr) return false;
    ++i;
  }
  // One conversion alone ("50%l") says too little.
  return conversions >= 2;
}

// Numbers beyond any argument list, and the first number between 1 and the
// highest that no conversion names: printf cannot know its type, so it
// cannot find the arguments after it.
void AddPositionProblems(FormatScan& scan) {
  std::vector<bool> named;
  for (const Conversion& c : scan.conversions) {
    std::vector<int> numbers = c.starPositions;
    if (!c.argument.empty()) numbers.push_back(c.position);
    for (int number : numbers) {
      if (number > kMaxPosition) {
        scan.problems.push_back({FormatProblem::kPositionTooLarge, c.offset, c.written});
        return;
      }
      if (static_cast<std::size_t>(number) >= named.size())
        named.resize(static_cast<std::size_t>(number) + 1, false);
      named[static_cast<std::size_t>(number)] = true;
    }
  }
  for (std::size_t n = 1; n < named.size(); ++n) {
    if (!named[n]) {
      scan.problems.push_back({FormatProblem::kPositionGap, 0, std::to_string(n)});
      return;
    }
  }
}

}  // namespace

FormatScan ScanFormat(const std::string& text) {
  FormatScan scan;
  bool numbered = false;
  bool unnumbered = false;
  std::size_t i = 0;
  while ((i = text.find('%', i)) != std::string::npos) {
    const std::size_t start = i++;
    if (i >= text.size()) {
      scan.problems.push_back({FormatProblem::kTrailingPercent, start, "%"});
      break;
    }
    if (text[i] == '%') {
      ++i;
      continue;
    }
    Conversion conversion;
    conversion.offset = start;
    conversion.position = ReadPosition(text, i);
    // Flags, glibc's "'" and "I" included.
    while (i < text.size() && std::strchr("-+ #0'I", text[i]) != nullptr) ++i;
    // Width: digits, "*" or "*m$".
    if (i < text.size() && text[i] == '*') {
      ++i;
      conversion.starPositions.push_back(ReadPosition(text, i));
    } else {
      while (i < text.size() && IsDigit(text[i])) ++i;
    }
    // Precision: "." then digits, "*" or "*m$", or nothing.
    if (i < text.size() && text[i] == '.') {
      ++i;
      if (i < text.size() && text[i] == '*') {
        ++i;
        conversion.starPositions.push_back(ReadPosition(text, i));
      } else {
        while (i < text.size() && IsDigit(text[i])) ++i;
      }
    }
    // Length modifier.
    static const char* const kLengths[] = {"hh", "ll", "h", "l", "L", "q", "j", "z", "Z", "t"};
    for (const char* length : kLengths) {
      const std::size_t n = std::strlen(length);
      if (text.compare(i, n, length) == 0) {
        conversion.length = length;
        i += n;
        break;
      }
    }
    if (i >= text.size()) {
      scan.problems.push_back({FormatProblem::kTrailingPercent, start, text.substr(start)});
      break;
    }
    conversion.conversion = text[i++];
    conversion.written = text.substr(start, i - start);
    if (conversion.conversion == '%') continue;  // glibc prints "%" for "%5%" too
    if (conversion.conversion == 'm') {
      // glibc's strerror(errno): takes no argument.
      scan.conversions.push_back(conversion);
      continue;
    }
    conversion.argument = ArgumentOf(conversion.conversion, conversion.length);
    if (conversion.argument.empty()) {
      scan.problems.push_back({FormatProblem::kUnknown, start, conversion.written});
      continue;
    }
    if (conversion.conversion == 'n') {
      scan.problems.push_back({FormatProblem::kWritesMemory, start, conversion.written});
    }
    (conversion.position != 0 ? numbered : unnumbered) = true;
    for (int star : conversion.starPositions) (star != 0 ? numbered : unnumbered) = true;
    scan.conversions.push_back(conversion);
  }
  if (!scan.problems.empty() && IsDateFormat(text)) {
    scan.dateFormat = true;
  }
  if (numbered && unnumbered) {
    scan.problems.push_back({FormatProblem::kMixedNumbering, 0, ConversionList(scan)});
  } else if (numbered && !scan.dateFormat) {
    AddPositionProblems(scan);
  }
  return scan;
}

std::vector<std::string> ArgumentTypes(const FormatScan& scan) {
  std::map<int, std::string> numbered;
  std::vector<std::string> sequential;
  for (const Conversion& c : scan.conversions) {
    if (c.argument.empty()) continue;  // %m
    for (int star : c.starPositions) {
      if (star != 0) {
        numbered[star] = "int";
      } else {
        sequential.push_back("int");
      }
    }
    if (c.position != 0) {
      numbered[c.position] = c.argument;
    } else {
      sequential.push_back(c.argument);
    }
  }
  if (numbered.empty()) return sequential;
  // Numbered arguments: a number left out reads as a hole, so "%2$s" alone
  // does not match "%s".
  std::vector<std::string> types(static_cast<std::size_t>(numbered.rbegin()->first));
  for (const auto& entry : numbered)
    types[static_cast<std::size_t>(entry.first - 1)] = entry.second;
  for (std::string& type : types) {
    if (type.empty()) type = "(unused)";
  }
  return types;
}

std::string ConversionList(const FormatScan& scan) {
  std::string list;
  for (const Conversion& c : scan.conversions) list += (list.empty() ? "" : " ") + c.written;
  return list;
}

const char* FormatProblemCode(FormatProblem::Kind kind) {
  static const char* const kCodes[] = {"format-trailing-percent", "format-unknown",
                                       "format-writes-memory",    "format-mixed-numbering",
                                       "format-position-gap",     "format-position-too-large"};
  return kCodes[kind];
}

bool FormatProblemIsError(FormatProblem::Kind kind) {
  return kind == FormatProblem::kWritesMemory || kind == FormatProblem::kPositionGap ||
         kind == FormatProblem::kPositionTooLarge;
}

std::string DescribeFormatProblem(const FormatProblem& problem) {
  switch (problem.kind) {
    case FormatProblem::kTrailingPercent:
      return "\"" + problem.written +
             "\" at the end is no conversion: printf's output is undefined";
    case FormatProblem::kUnknown:
      return "unknown conversion \"" + problem.written + "\": printf's output is undefined";
    case FormatProblem::kWritesMemory:
      return "\"" + problem.written + "\" makes printf write to memory through an argument";
    case FormatProblem::kMixedNumbering:
      return "numbered and unnumbered conversions mixed (\"" + problem.written +
             "\"): printf's output is undefined";
    case FormatProblem::kPositionGap:
      return "no conversion names argument " + problem.written +
             ": printf cannot know its type, nor find the arguments after it";
    case FormatProblem::kPositionTooLarge:
      return "\"" + problem.written + "\" names an argument beyond " +
             std::to_string(kMaxPosition) + ": printf fails";
  }
  return std::string();
}

}  // namespace oska
