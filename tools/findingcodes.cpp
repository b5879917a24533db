/*
 * Holds the table of finding codes and the lookup of a row by its code. FindingCodes builds the
 * table on its first call and hands out the same const vector from then on; FindFindingCode
 * searches it through that call, so neither needs a setup step, and the pointers it returns lead
 * into the shared table. Code that emits findings may set the severity itself, as Difference in
 * compare.cpp does, so a row and its emitter have to be kept in step.
 */
#include "findingcodes.h"

namespace oska {

// Rows are filled by position as code, severity and meaning, so the order of FindingCode's fields
// matters here. A code belongs in one row, since a lookup stops at the first match and would never
// reach a second. The rows for the problems ScanFormat finds repeat what formats.cpp holds: the
// codes come from FormatProblemCode, and the severities agree with FormatProblemIsError, which
// makes errors of kWritesMemory, kPositionGap and kPositionTooLarge and not of the other three
// kinds.
const std::vector<FindingCode>& FindingCodes() {
  // A local static is set up when control first gets here, so code that runs before main can call
  // this too, and since C++11 threads that arrive together wait for one setup. The strings are
  // literals that live as long as the program, so the rows hold bare pointers and own nothing.
  static const std::vector<FindingCode> codes = {
      // check: what the library would ignore, cut, shadow or misread.
      {"not-well-formed", Severity::kError, "not well-formed XML: the library loads none of it"},
      {"not-valid", Severity::kError, "not valid against its DTD or schema"},
      {"not-utf8", Severity::kError,
       "bytes that are not UTF-8 as declared (a warning in a text resource file)"},
      {"encoding-probably-utf8", Severity::kWarning,
       "declares ISO-8859-1 over bytes that are all UTF-8"},
      {"unreadable-config", Severity::kError, "cannot be read as a configuration file"},
      {"no-root-group", Severity::kError, "no root group: loading or adding the file fails"},
      {"xml-read-as-text", Severity::kError, "an XML file the registry reads as a text file"},
      {"name-missing", Severity::kError, "an element without a name that no lookup finds"},
      {"name-empty", Severity::kError, "an element with an empty name"},
      {"name-slash", Severity::kError, "a message name with \"/\", which no lookup takes"},
      {"name-repeated", Severity::kError, "a name repeated among siblings: lookups find the first"},
      {"name-too-long", Severity::kWarning, "a name longer than a lookup takes"},
      {"group-unreachable", Severity::kError, "a group no tag path reaches"},
      {"tag-path-too-long", Severity::kWarning,
       "a tag path longer than a lookup takes, even with a module name of one byte"},
      {"text-and-elements", Severity::kWarning,
       "a group that holds text too: a lookup returns its first child's text"},
      {"first-child", Severity::kWarning, "a message whose first child is not its text"},
      {"group-slash", Severity::kError,
       "a group name with \"/\" that leads to no group: loading or adding fails there"},
      {"group-name-is-path", Severity::kWarning,
       "a group name with \"/\" read as the path to another group: this one is never read"},
      {"group-empty", Severity::kError, "a group with an empty name: adding the file fails there"},
      {"group-repeated", Severity::kError, "a group whose contents can never be found"},
      {"group-unreadable", Severity::kError, "a group that cannot be read: loading fails there"},
      {"group-not-desc", Severity::kError, "a locale group that is not a <desc> element"},
      {"key-repeated", Severity::kError, "a key repeated in a file: one value wins"},
      {"key-too-long", Severity::kError, "a key cut to 255 characters"},
      {"value-too-long", Severity::kError, "a value cut to 767 characters"},
      {"line-too-long", Severity::kError,
       "a text line over 1023 characters: the rest of the file is ignored"},
      {"no-equals", Severity::kError, "a text line without \"=\": it is ignored"},
      {"byte-order-mark", Severity::kInfo, "a UTF-8 byte-order mark the registry skips"},
      {"format-trailing-percent", Severity::kWarning, "a lone \"%\" at the end of a text"},
      {"format-unknown", Severity::kWarning, "an unknown printf conversion"},
      {"format-writes-memory", Severity::kError, "\"%n\": printf writes through an argument"},
      {"format-mixed-numbering", Severity::kWarning,
       "numbered and unnumbered printf conversions mixed"},
      {"format-position-gap", Severity::kError, "numbered conversions leave an argument unnamed"},
      {"format-position-too-large", Severity::kError, "a conversion names an argument beyond 4096"},
      {"compiled", Severity::kInfo, "a compiled file that init maps in place of the XML"},
      {"compiled-stale", Severity::kWarning, "a compiled file older than its XML"},
      {"compiled-foreign", Severity::kWarning, "a compiled file made elsewhere"},
      {"compiled-refused", Severity::kError, "a compiled file that init refuses"},
      // diff: a translation beside its original.
      {"file-missing", Severity::kWarning, "a file of the original missing in the translation"},
      {"file-extra", Severity::kWarning, "a file of the translation only"},
      {"missing", Severity::kWarning, "an item of the original missing in the translation"},
      {"extra", Severity::kWarning, "an item of the translation only"},
      {"unchanged", Severity::kWarning, "a text left equal to its original"},
      {"outdated", Severity::kWarning, "the original changed since --since"},
      {"mark-unknown", Severity::kWarning, "an oska: comment that is no mark"},
      {"placeholders-differ", Severity::kError, "the printf conversions read different arguments"},
      {"whitespace-leading", Severity::kWarning, "the texts start with different whitespace"},
      {"whitespace-trailing", Severity::kWarning, "the texts end with different whitespace"},
      {"newline-count", Severity::kWarning, "different numbers of line feeds"},
      {"end-punctuation", Severity::kWarning, "different end punctuation"},
      {"doubled-space", Severity::kWarning, "two spaces in a row where the original has none"},
      {"urls-differ", Severity::kWarning, "different URLs or e-mail addresses"},
      {"markup-differs", Severity::kWarning, "different markup tags"},
      {"tokens-differ", Severity::kWarning, "different {0}-style tokens"},
      {"too-long", Severity::kWarning, "far longer than the original"},
      // refs: the lookups of sources against the files that define them.
      {"undefined-message", Severity::kError, "a getMsg of a message no file defines"},
      {"undefined-parameter-list", Severity::kError, "a getMsgSeq of a node no file defines"},
      {"undefined-group-list", Severity::kError, "a getMsgGroups of a node no file defines"},
      {"undefined-resource-key", Severity::kError, "a registry key no file defines"},
      {"undefined-locale-key", Severity::kError, "a locale key no file defines"},
      {"unused-message", Severity::kWarning, "a message no reference reaches"},
      {"unused-parameter-list", Severity::kWarning, "a parameter list no reference reaches"},
      {"unused-resource-key", Severity::kWarning, "a registry key no reference reaches"},
      {"unused-locale-key", Severity::kWarning, "a locale key no reference reaches"},
      {"not-checked", Severity::kInfo, "a call with an argument that is no literal"},
  };
  // The reference keeps the addresses of the rows the same between calls. FindFindingCode relies
  // on that: a pointer into a copy of the table would dangle.
  return codes;
}

// Compares whole codes, letter case included: "missing" passes over "name-missing" and
// "file-missing" and returns its own row, with kWarning. The caller must not delete the result,
// which belongs to the table.
const FindingCode* FindFindingCode(const std::string& code) {
  // The row is taken by reference, since the address of a copy would be that of a loop variable
  // gone after the return.
  for (const FindingCode& row : FindingCodes()) {
    if (code == row.code) return &row;
  }
  // An unknown code ends here, as does an empty string, which no row holds, so callers have to
  // test for null before they read the row.
  return nullptr;
}

}  // namespace oska
