// The helpers the check's readers share.
#include <cctype>
#include <sstream>

#include "lint_internal.h"
#include "utf8.h"

#include "platform/oskaos.h"

namespace oska {
namespace internal {

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the suffix.
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Lower(std::string text) {
  // std::tolower is undefined for negative values other than EOF, which a plain char above 0x7F
  // can be; hence the cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool HasXmlEndingAnyCase(const std::string& path) { return EndsWith(Lower(path), ".xml"); }

// Sizes are in bytes: 40 are shown whole, while 41 become the first 37 and three dots, 40 again
// between the quotes.
std::string Quote(const std::string& text) {
  // Long keys and values are shown by their beginning only.
  if (text.size() > 40) return "\"" + text.substr(0, 37) + "...\"";
  return "\"" + text + "\"";
}

// Text of the DOM in the local code page, as the library transcodes it.
std::string Narrow(const XMLCh* text) { return oSKAcommon::NarrowXmlText(text); }

namespace {

Finding MakeFinding(Severity severity, const char* code, const std::string& item,
                    const std::string& message, unsigned long line, unsigned long column) {
  Finding finding;
  finding.severity = severity;
  finding.code = code;
  finding.item = item;
  finding.message = message;
  finding.line = line;
  finding.column = column;
  return finding;
}

}  // namespace

// Appends without ordering and leaves the finding's file unset; ReadFile fills that in for all
// findings and sorts them once the reader is done.
void Add(FileReport& report, Severity severity, const char* code, const std::string& item,
         const std::string& message, unsigned long line, unsigned long column) {
  report.findings.push_back(MakeFinding(severity, code, item, message, line, column));
}

// Line and column stay 0, meaning no known place, until the caller sets them or calls
// PlaceLastItem.
Item MakeItem(ItemKind kind, const std::string& path, const std::string& text) {
  Item item;
  item.kind = kind;
  item.path = path;
  item.text = text;
  return item;
}

// XML files: parsed as the library parses them, placed by their bytes.

ParsedXml ParseXml(const std::string& path, const oSKAcommon::XmlReadSettings& settings) {
  ParsedXml result;
  // No exception leaves this function: callers need only look at error.present.
  try {
    result.document = oSKAcommon::ReadXmlFile(path, settings, result.error);
  } catch (...) {
    // Starts from a fresh error, so nothing the interrupted read had already filled in is mixed
    // with this message.
    result.error = oSKAcommon::XmlParseError();
    result.error.present = true;
    result.error.message = "the parser gave up (out of memory)";
  }
  return result;
}

// Does not report a failed open: the scans then run on an empty text, and a caller such as
// RootElementName finds no elements.
Source ReadSource(const std::string& path) {
  std::ostringstream bytes;
  const int fd = OSKA_OS::openRegularFile(path);
  if (fd >= 0) {
    OSKA_OS::FileStreamBuf file(fd);
    // For an empty file this sets the fail state of `bytes`, as nothing was inserted; str() still
    // returns the empty text.
    bytes << &file;
  }
  const std::string text = bytes.str();
  Source source;
  source.map = ScanXmlSource(text);
  source.encoding = CheckXmlEncoding(text);
  // AddParseFailure uses this to say whether a document breaks its DTD or its schema.
  source.hasDoctype = text.find("<!DOCTYPE") != std::string::npos;
  return source;
}

std::string Hex(unsigned char byte) {
  std::string text = "0x";
  AppendHex(byte, text);
  return text;
}

// The encoding findings that hold whether or not the file parses.
void AddEncodingFindings(const Source& source, FileReport& report) {
  if (source.encoding.latin1LooksUtf8) {
    Add(report, Severity::kWarning, "encoding-probably-utf8", "",
        "declares " + source.encoding.declared +
            ", but every byte above 0x7F is part of a valid UTF-8 sequence: the declaration is "
            "probably wrong",
        source.encoding.declLine, source.encoding.declColumn);
  }
}

// A file the parser refused, with the real cause: bytes that break the
// declared UTF-8 (the parser places that error far from its byte), a
// document that is well-formed but not valid, or a well-formedness error.
void AddParseFailure(const std::string& path, const oSKAcommon::XmlParseError& error,
                     const Source& source, FileReport& report) {
  report.parsed = false;
  const EncodingCheck& encoding = source.encoding;
  // Tested before the parser's error is looked at, and returns at once, so that the file gets one
  // cause, placed at the offending byte.
  if (encoding.badUtf8) {
    Add(report, Severity::kError, "not-utf8", "",
        "not UTF-8 as declared: byte " + Hex(encoding.byte) + " starts no valid UTF-8 sequence",
        encoding.line, encoding.column);
    return;
  }
  if (error.line > 0) {
    oSKAcommon::XmlReadSettings unvalidated;
    unvalidated.validation = oSKAcommon::XmlReadSettings::kValidateNever;
    // Parses a second time with validation off. If that succeeds, the document is well-formed and
    // the first error can only have come from validation. The finding carries the message and
    // place of that first error; the second parse serves only to tell the two cases apart.
    if (!ParseXml(path, unvalidated).error.present) {
      Add(report, Severity::kError, "not-valid", "",
          std::string("not valid against its ") + (source.hasDoctype ? "DTD" : "schema") + ": " +
              error.message,
          error.line, error.column);
      return;
    }
  }
  Add(report, Severity::kError, "not-well-formed", "", "not well-formed: " + error.message,
      error.line, error.column);
}

// ---------------------------------------------------------------------------
// Configuration files, through the library's reader.

namespace {

// On false a finding has been added and report.parsed is false, so the caller has only to return
// its report.
bool InitAdapter(oSKAcommon::ConfigAdapter& adapter, const std::string& path, const Source& source,
                 FileReport& report) {
  if (adapter.init(path) == 0) return true;
  const oSKAcommon::XmlParseError& error = adapter.lastError();
  // Bad UTF-8 qualifies even when the adapter's error has no line, since its place comes from the
  // source scan. Otherwise a line above 0 shows that the parser got into the document; without one
  // the failure is reported as a whole-file finding.
  if (source.encoding.badUtf8 || (error.present && error.line > 0)) {
    AddParseFailure(path, error, source, report);
  } else {
    report.parsed = false;
    Add(report, Severity::kError, "unreadable-config", "",
        "cannot be read as a configuration file" +
            (error.present ? ": " + error.message : std::string()));
  }
  return false;
}

}  // namespace

// True means the adapter is initialised and `root` is filled in. Either failure adds its own
// finding, but a missing root group leaves report.parsed alone, because the file itself did parse;
// `failure` is the caller's wording for that case.
bool OpenRootGroup(oSKAcommon::ConfigAdapter& adapter, const std::string& path,
                   const Source& source, const char* failure, std::string& root,
                   FileReport& report) {
  if (!InitAdapter(adapter, path, source, report)) return false;
  std::string desc;
  oSKAcommon::ParamPairList unused;
  if (adapter.getRootGroup(root, desc, unused) == 0) return true;
  Add(report, Severity::kError, "no-root-group", "", failure);
  return false;
}

// Call directly after Add: it overwrites the place of whichever finding is last, and back() needs
// a list that is not empty. `index` is handed to the source map, which supplies the line and
// column the library's reader did not give.
void PlaceLastFinding(FileReport& report, const Source& source, int index) {
  source.map.place(index, report.findings.back().line, report.findings.back().column);
}

// The same for items: the item must already have been pushed to the report, and no other after it.
void PlaceLastItem(FileReport& report, const Source& source, int index) {
  source.map.place(index, report.items.back().line, report.items.back().column);
}

}  // namespace internal
}  // namespace oska
