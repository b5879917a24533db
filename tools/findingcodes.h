// Every finding code oska can print, with its severity and a one-line
// meaning: the codes are stable names (docs/json-output.md lists the same
// table), so a script may select findings by them.
//
// To add a finding: add its row here and to the table in
// docs/json-output.md, then emit it with that code; the findingcodes test
// fails on a code the tool's sources use that is not here, and on a row the
// document does not have.
#ifndef COMMON_CLIENT_TOOLS_FINDINGCODES_H_
#define COMMON_CLIENT_TOOLS_FINDINGCODES_H_

#include <string>
#include <vector>

#include "finding.h"

namespace oska {

struct FindingCode {
  const char* code;
  Severity severity;  // the one it is reported with (see the meaning where it varies)
  const char* meaning;
};

// Every code, check's first, then diff's, refs' and compile's.
const std::vector<FindingCode>& FindingCodes();

// The row of `code`, or null.
const FindingCode* FindFindingCode(const std::string& code);

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_FINDINGCODES_H_
