#include "lint.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <map>
#include <set>
#include <sstream>

#include <xercesc/dom/DOM.hpp>

#include "formats.h"
#include "lint_internal.h"
#include "xmlsource.h"

#include "catalogue/msglimits.h"
#include "catalogue/msgrules.h"
#include "catalogue/oSKAMsg.h"
#include "locale/localelimits.h"
#include "platform/findfile.h"
#include "platform/oskaos.h"
#include "platform/xmlplatform.h"
#include "platform/xmlutil.h"
#include "registry/resline.h"

namespace oska {

using namespace internal;  // the readers' shared parts

namespace {

using xercesc::DOMElement;
using xercesc::DOMNode;

using registry_internal::kLineBufferSize;
using registry_internal::kMaxKeyPart;
using registry_internal::kMaxValue;
using registry_internal::ResLineDetail;

// Why the library could not open `path`, or "" when it can: opened the way
// every reader of the library opens a file, so a pipe never blocks the tool.
std::string Unreadable(const std::string& path) {
  const int fd = OSKA_OS::openRegularFile(path);
  if (fd < 0) {
    const int error = errno;
    return error == EINVAL || error == EISDIR ? "not a regular file" : std::strerror(error);
  }
  ::close(fd);
  return std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Text resource files: the registry's line reader.

FileReport internal::ReadTextResource(const std::string& path) {
  FileReport report;
  const int fd = OSKA_OS::openRegularFile(path);
  OSKA_OS::FileStreamBuf file(fd);
  std::istream in(&file);
  if (fd < 0) in.setstate(std::ios::failbit);
  std::map<std::string, unsigned long> keys;  // key -> line that defined it
  unsigned long number = 0;
  char key[kLineBufferSize];
  char value[kLineBufferSize];
  ResLineDetail detail;
  detail.firstLine = true;
  while (in.good()) {
    const int read = registry_internal::readResLine(key, value, in, detail);
    ++number;
    if (detail.firstLine && detail.byteOrderMark) {
      Add(report, Severity::kInfo, "byte-order-mark", "",
          "starts with a UTF-8 byte-order mark: the registry skips it", number, 1);
    }
    detail.firstLine = false;
    // The reader leaves the stream's good state (and the registry stops
    // reading) on a line it cannot hold; at the end of the file it sets eof
    // instead.
    if (in.fail() && !in.eof()) {
      Add(report, Severity::kError, "line-too-long", "",
          "line longer than " + std::to_string(kLineBufferSize - 1) +
              " characters: the rest of the file is ignored",
          number);
    } else if (in.eof() && detail.raw.empty()) {
      break;  // nothing left: the end of the file
    }
    const std::size_t bad = FirstBadUtf8(detail.raw);
    if (bad != std::string::npos) {
      // The column counts bytes of the line as written, the mark included.
      const std::size_t column = bad + 1 + (detail.byteOrderMark ? 3 : 0);
      Add(report, Severity::kWarning, "not-utf8", "",
          "byte " + Hex(static_cast<unsigned char>(detail.raw[bad])) + " at byte " +
              std::to_string(column) + " is not UTF-8: lookups return the bytes as they are",
          number, column);
    }
    if (detail.kind == ResLineDetail::kNoEquals) {
      Add(report, Severity::kError, "no-equals", "", "no \"=\": the line is ignored", number);
    }
    if (read != 1) continue;

    if (detail.keyCut) {
      Add(report, Severity::kError, "key-too-long", "",
          "key " + Quote(key) + " has " + std::to_string(detail.keyLength) +
              " characters: it is cut to " + std::to_string(kMaxKeyPart),
          number);
    }
    if (detail.valueLength > kMaxValue) {
      Add(report, Severity::kError, "value-too-long", "",
          "value of key " + Quote(key) + " has " + std::to_string(detail.valueLength) +
              " characters: it is cut to " + std::to_string(kMaxValue),
          number);
    }
    auto inserted = keys.emplace(key, number);
    if (!inserted.second) {
      Add(report, Severity::kError, "key-repeated", "",
          "key " + Quote(key) + " repeats line " + std::to_string(inserted.first->second) +
              ": the first value wins",
          number);
    } else {
      Item item = MakeItem(ItemKind::kKey, key, value);
      item.line = number;
      report.items.push_back(item);
    }
  }
  return report;
}

namespace {

// Read from the bytes, so a file that does not parse is still told apart.
std::string RootElementName(const std::string& path) {
  const Source source = ReadSource(path);
  return source.map.elements.empty() ? std::string() : source.map.elements[0].tag;
}

}  // namespace

const char* KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kMessage:
      return "message";
    case FileKind::kResourceText:
      return "text resource";
    case FileKind::kResourceXml:
      return "XML resource";
    case FileKind::kLocale:
      return "locale";
  }
  return "";
}

bool ParseKindOption(const std::string& text, const std::string& path, FileKind& kind) {
  if (text == "message") {
    kind = FileKind::kMessage;
  } else if (text == "locale") {
    kind = FileKind::kLocale;
  } else if (text == "resource") {
    // The registry itself decides by the ending.
    kind = registry_internal::isXmlResPath(path) ? FileKind::kResourceXml : FileKind::kResourceText;
  } else {
    return false;
  }
  return true;
}

FileKind GuessKind(const std::string& path) {
  // The registry reads every path it does not take for XML as text.
  if (!registry_internal::isXmlResPath(path)) return FileKind::kResourceText;
  const std::string root = RootElementName(path);
  if (root == "locale") return FileKind::kLocale;
  if (root == "res" || root == "resources") return FileKind::kResourceXml;
  if (path.find(std::string(oSKAcommon::locale_internal::kLocaleDir) + "/") != std::string::npos) {
    return FileKind::kLocale;
  }
  if (path.find(std::string(registry_internal::kResourceDir) + "/") != std::string::npos) {
    return FileKind::kResourceXml;
  }
  return FileKind::kMessage;
}

namespace {

// What printf would misread in the items' texts. Only texts with a "%" are
// formats; date formats are strftime's, not printf's.
void AddFormatFindings(FileReport& report) {
  for (const Item& item : report.items) {
    if (item.text.find('%') == std::string::npos) continue;
    const FormatScan scan = ScanFormat(item.text);
    if (scan.dateFormat) continue;
    for (const FormatProblem& problem : scan.problems) {
      Add(report, FormatProblemIsError(problem.kind) ? Severity::kError : Severity::kWarning,
          FormatProblemCode(problem.kind), item.path, DescribeFormatProblem(problem), item.line,
          item.column);
    }
  }
}

FileReport ReadByKind(const std::string& path, FileKind kind) {
  if (kind == FileKind::kResourceText && HasXmlEndingAnyCase(path)) {
    // An XML file the registry would read line by line: nothing else in it
    // is worth reporting, but its items are the keys the registry makes of
    // its lines.
    FileReport report = ReadTextResource(path);
    report.findings.clear();
    Add(report, Severity::kError, "xml-read-as-text", "",
        EndsWith(path, ".xml") ? "the name is only \".xml\": the registry reads it as a text file"
                               : "ends in \"" + path.substr(path.size() - 4) +
                                     "\", not \".xml\": the registry reads it as a text file");
    return report;
  }
  switch (kind) {
    case FileKind::kMessage:
      return ReadMessageFile(path);
    case FileKind::kResourceText:
      return ReadTextResource(path);
    case FileKind::kResourceXml:
      return ReadXmlResource(path);
    case FileKind::kLocale:
      return ReadLocaleFile(path);
  }
  return FileReport();
}

ReadHook g_readHook = nullptr;

}  // namespace

void SetReadHook(ReadHook hook) { g_readHook = hook; }

FileReport ReadFile(const std::string& path, FileKind kind) {
  if (g_readHook != nullptr) g_readHook(path);
  FileReport report;
  report.unreadable = Unreadable(path);
  if (!report.unreadable.empty()) return report;
  report = ReadByKind(path, kind);
  AddFormatFindings(report);
  for (Finding& finding : report.findings) finding.file = path;
  // In the order of the file; what has no place comes first.
  std::stable_sort(report.findings.begin(), report.findings.end(),
                   [](const Finding& x, const Finding& y) {
                     return x.line != y.line ? x.line < y.line : x.column < y.column;
                   });
  return report;
}

std::string InOneLine(const Finding& finding) {
  if (finding.line == 0) return finding.message;
  return "line " + std::to_string(finding.line) + ", column " + std::to_string(finding.column) +
         ": " + finding.message;
}

namespace {

bool IsLintedName(const std::string& name) {
  const std::string lower = Lower(name);
  return EndsWith(lower, ".xml") || EndsWith(lower, ".properties") || EndsWith(lower, ".res") ||
         EndsWith(lower, ".txt");
}

}  // namespace

void ListFiles(const std::string& dir, std::vector<std::string>& files,
               std::vector<WalkError>& errors) {
  ListTree(dir, IsLintedName, files, errors);
}

}  // namespace oska
