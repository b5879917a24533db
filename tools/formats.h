// printf conversions in message texts, parsed as glibc's
// printf parses them, so that a translation can be checked against its
// original: same arguments read, in the same order, of the same types.
#ifndef COMMON_CLIENT_TOOLS_FORMATS_H_
#define COMMON_CLIENT_TOOLS_FORMATS_H_

#include <cstddef>
#include <string>
#include <vector>

namespace oska {

// One conversion, e.g. "%-5.2ld" or "%2$s".
struct Conversion {
  std::string written;     // as written, from "%" to the conversion character
  std::size_t offset = 0;  // byte offset of the "%" in the text
  int position = 0;        // "n$" number, 0 when unnumbered
  char conversion = '\0';  // d, s, f, ...
  std::string length;      // hh, h, l, ll, L, q, j, z, Z, t or empty
  // The type printf takes from the argument list for it, e.g. "int",
  // "long", "double", "char*"; empty when it takes nothing (%m).
  std::string argument;
  // Arguments taken by "*" width and precision ("int" each), with their
  // "m$" numbers (0 when unnumbered), before the conversion's own.
  std::vector<int> starPositions;
};

// What printf would misread in a text.
struct FormatProblem {
  enum Kind {
    kTrailingPercent,   // a lone "%" at the end
    kUnknown,           // an unknown conversion character
    kWritesMemory,      // %n: printf writes through an argument
    kMixedNumbering,    // numbered and unnumbered conversions together
    kPositionGap,       // numbered conversions that leave an argument unnamed
    kPositionTooLarge,  // a number beyond any argument list (kMaxPosition)
  };
  Kind kind;
  std::size_t offset = 0;  // byte offset of the "%"
  std::string written;     // the conversion as far as it goes
};

// The highest argument number a conversion may name: glibc's NL_ARGMAX.
// printf fails on a number it cannot hold, and no program passes more.
constexpr int kMaxPosition = 4096;

struct FormatScan {
  std::vector<Conversion> conversions;  // in text order; "%%" is not one
  std::vector<FormatProblem> problems;
  // Two "%" or more, each starting a strftime conversion, and one at least
  // is none of printf's ("%d.%m.%Y"): a date format, which printf never
  // reads.
  bool dateFormat = false;
};

// Parses every "%" of `text`. A text without "%" gives nothing.
FormatScan ScanFormat(const std::string& text);

// The argument types printf reads for the conversions, by argument number
// (numbered conversions by their numbers, unnumbered ones in order).
std::vector<std::string> ArgumentTypes(const FormatScan& scan);

// The conversions as written, separated by blanks: "%s %d".
std::string ConversionList(const FormatScan& scan);

// The finding code of a problem ("format-unknown", ...) and whether it is
// an error (printf reads or writes what it must not) rather than a warning.
const char* FormatProblemCode(FormatProblem::Kind kind);
bool FormatProblemIsError(FormatProblem::Kind kind);

// One line on a problem, e.g. "unknown conversion \"%y\"".
std::string DescribeFormatProblem(const FormatProblem& problem);

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_FORMATS_H_
