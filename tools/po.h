// `oska po`: a language directory as gettext PO files, for translators'
// editors and platforms, and the PO files back into the directory.
//
// Export writes one PO file per file of the original: for each text, msgctxt
// is its tag path and name (message files), key (resource files) or group
// and key (locale files), msgid the original's text, msgstr the
// translation's (empty where it is missing or left equal to its original
// without a "same" mark), "#:" the original's file and line, "#, c-format"
// where the original has printf conversions, "fuzzy" where the original
// changed since an older one (with the older text as "#| msgid") or where
// the translation's conversions do not match (a translator must look), and
// the comments right before the text in the original as extracted comments.
// The header names the language (the translation directory's name) and the
// file (X-Oska-File), and says UTF-8.
//
// Import writes the PO files' translations into the translation's files,
// changing nothing but the texts: each text is replaced where its bytes
// stand, encoded in the file's declared encoding, and the file read back
// through the library's readers before it replaces the old one (a
// temporary file beside it, renamed over it, with its permissions). A text
// missing from the translation is added where it stands in the original,
// and a file missing from it is made from the original's (with
// --original). The file a PO file stands for is found among the
// translation directory's own files (and the original's, when given) by the
// name its header gives (or its own name without ".po"); nothing a PO file
// says becomes a path. Fuzzy
// entries and empty msgstrs change nothing. When any PO file fails to
// parse, names no known file or text, or a text cannot be written, nothing
// at all is written.
#ifndef COMMON_CLIENT_TOOLS_PO_H_
#define COMMON_CLIENT_TOOLS_PO_H_

#include <string>
#include <vector>

namespace oska {

struct PoProblem {
  std::string file;
  unsigned long line = 0;  // 0 when unknown
  unsigned long column = 0;
  std::string message;
};

struct PoExportOptions {
  std::string original;     // the original's directory
  std::string translation;  // the translation's directory (may lack files)
  std::string output;       // where the PO files go, as FILE.po below it
  std::string since;        // an older original, or empty
};

struct PoExportResult {
  std::vector<std::string> written;  // the PO files, in order
  std::vector<PoProblem> errors;     // files that could not be exported
  unsigned long texts = 0;
  unsigned long translated = 0;  // texts with a msgstr
  unsigned long fuzzy = 0;
};

PoExportResult ExportPo(const PoExportOptions& options);

struct PoImportOptions {
  std::vector<std::string> poFiles;
  std::string translation;  // the directory written into
  std::string original;     // for texts the translation lacks; may be empty
};

struct PoImportResult {
  std::vector<std::string> written;  // the files replaced, in order
  std::vector<PoProblem> errors;     // when any, nothing was written
  unsigned long changed = 0;         // texts replaced
  unsigned long added = 0;           // texts added
  unsigned long same = 0;            // msgstr equal to the text already there
  unsigned long skipped = 0;         // fuzzy entries and empty msgstrs
};

PoImportResult ImportPo(const PoImportOptions& options);

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_PO_H_
