// The checks of one translated text against its original: what breaks the
// program that prints it (errors) and what a reviewer should see
// (warnings). Each check has a finding code of its own, with its severity
// in the one table of codes (findingcodes.h), so a run, a file or a text can
// turn it off (see marks.h); docs/translating.md says what each compares.
#ifndef COMMON_CLIENT_TOOLS_TRANSCHECK_H_
#define COMMON_CLIENT_TOOLS_TRANSCHECK_H_

#include <cstddef>
#include <string>
#include <vector>

#include "lint.h"

namespace oska {

// A translation is too long when it has more than kLengthFactor times the
// characters of its original and at least kLengthSlack characters more:
// short texts ("OK", "File") grow a lot in every language.
constexpr std::size_t kLengthFactor = 2;
constexpr std::size_t kLengthSlack = 20;

struct TranslationProblem {
  const char* code;
  Severity severity;
  std::string message;  // one line, naming the sides by their labels
};

// Checks `translation` against `original`; `labelA` and `labelB` name the
// two sides in the messages (the directories). `sameIntended` (the text is
// marked as equal to its original on purpose) keeps an equal text from
// being reported as unchanged.
std::vector<TranslationProblem> CheckTranslation(const std::string& original,
                                                 const std::string& translation,
                                                 const std::string& labelA,
                                                 const std::string& labelB,
                                                 bool sameIntended = false);

// Whether a text equal to its original counts as untranslated: it has a
// letter (a text of digits, conversions and signs only stays as it is).
bool NeedsTranslation(const std::string& original);

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_TRANSCHECK_H_
