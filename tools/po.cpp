#include "po.h"

#include <fcntl.h>
#include <gettext-po.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "compare.h"
#include "formats.h"
#include "lint.h"
#include "marks.h"
#include "platform/oskaos.h"
#include "xmlsource.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace oska {

namespace {

// ---------------------------------------------------------------------------
// Bytes and encodings.

bool ReadBytes(const std::string& path, std::string& bytes) {
  const int fd = OSKA_OS::openRegularFile(path);
  if (fd < 0) return false;
  std::ostringstream out;
  OSKA_OS::FileStreamBuf file(fd);
  out << &file;
  bytes = out.str();
  return !file.readFailed();
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool IsUtf8Name(const std::string& encoding) {
  const std::string upper = Upper(encoding);
  return upper.empty() || upper == "UTF-8" || upper == "UTF8";
}

// Converts `in` from `from` to `to` with iconv; false on a character `to`
// cannot hold or a sequence that is not `from`.
bool Convert(const std::string& in, const std::string& from, const std::string& to,
             std::string& out) {
  if (IsUtf8Name(from) && IsUtf8Name(to)) {
    out = in;
    return FirstBadUtf8(in) == std::string::npos;
  }
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);
  out.clear();
  std::vector<char> input(in.begin(), in.end());
  char* src = input.data();
  std::size_t left = input.size();
  char buffer[4096];
  while (left > 0) {
    char* dst = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t n = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (n == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
  }
  char* dst = buffer;
  std::size_t room = sizeof buffer;
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buffer, static_cast<std::size_t>(dst - buffer));
  return true;
}

// The encoding an XML file's bytes are in: its declaration's, UTF-8 by
// default. Empty for a file in UTF-16 or UTF-32, whose bytes this editor
// does not place.
std::string XmlEncoding(const std::string& bytes) {
  if (bytes.size() >= 2 &&
      (bytes[0] == '\0' || bytes[1] == '\0' || bytes.compare(0, 2, "\xFF\xFE") == 0 ||
       bytes.compare(0, 2, "\xFE\xFF") == 0)) {
    return std::string();
  }
  const std::string declared = CheckXmlEncoding(bytes).declared;
  return declared.empty() ? "UTF-8" : declared;
}

// `text` as XML writes it in element content, or (`quote` not 0) in an
// attribute value between such quotes, where blanks other than the space
// are kept only as character references.
std::string Escape(const std::string& text, char quote = '\0') {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>' && quote == '\0') {
      out += "&gt;";
    } else if (c == '\r' || (quote != '\0' && (c == '\t' || c == '\n'))) {
      out += "&#" + std::to_string(static_cast<int>(c)) + ";";
    } else if (c == quote) {
      out += quote == '"' ? "&quot;" : "&apos;";
    } else {
      out += c;
    }
  }
  return out;
}

bool IsText(const Item& item) { return item.kind != ItemKind::kGroup; }

// ---------------------------------------------------------------------------
// Where a text stands in a file's bytes.

// The bytes [start, end) that hold a text, and how a new text is written
// there: as element content, inside a CDATA section, as an attribute
// value, or as the content of an empty element "<x/>" (replacing "/>").
struct TextRange {
  enum Form { kContent, kCdata, kAttribute, kEmptyElement, kLineValue };
  Form form = kContent;
  std::size_t start = 0;
  std::size_t end = 0;
  char quote = '"';
  std::string tag;  // kEmptyElement: the element's name, for its end tag
};

// An entity reference other than the five predefined ones and character
// references ends a text where it stands: the text cannot be placed.
bool HasDeclaredEntity(const std::string& bytes, std::size_t start, std::size_t end) {
  for (std::size_t i = bytes.find('&', start); i < end; i = bytes.find('&', i + 1)) {
    const std::size_t semi = bytes.find(';', i);
    if (semi == std::string::npos || semi > end) return true;
    const std::string name = bytes.substr(i + 1, semi - i - 1);
    if (name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos" &&
        (name.empty() || name[0] != '#')) {
      return true;
    }
  }
  return false;
}

// The range of the text of element `e`: its first child (message files,
// `firstChild`) or its value attribute, else its whole content (the
// configuration reader's parameters). False with `why` when the text is
// not one stretch of plain bytes there.
bool ElementTextRange(const std::string& bytes, const XmlElementPlace& e, bool firstChild,
                      TextRange& range, std::string& why) {
  if (!firstChild && e.hasValue) {
    range.form = TextRange::kAttribute;
    range.start = e.valueStart;
    range.end = e.valueEnd;
    range.quote = e.valueStart > 0 ? bytes[e.valueStart - 1] : '"';
    return true;
  }
  if (e.empty) {
    range.form = TextRange::kEmptyElement;
    range.end = e.contentStart;
    range.start = e.contentStart >= 2 ? e.contentStart - 2 : e.contentStart;
    range.tag = e.tag;
    return true;
  }
  const std::size_t start = e.contentStart;
  const std::size_t stop = e.contentEnd;
  if (bytes.compare(start, 9, "<![CDATA[") == 0) {
    const std::size_t close = bytes.find("]]>", start + 9);
    if (!firstChild && close + 3 != stop) {
      why = "its text is not one CDATA section";
      return false;
    }
    range.form = TextRange::kCdata;
    range.start = start + 9;
    range.end = close;
    return true;
  }
  std::size_t end = bytes.find('<', start);
  if (end == std::string::npos || end > stop) end = stop;
  if (end == start && start != stop) {
    why = "its first child is not its text";
    return false;
  }
  if (!firstChild && end != stop) {
    why = "its text is mixed with markup";
    return false;
  }
  if (HasDeclaredEntity(bytes, start, end)) {
    why = "its text holds an entity reference";
    return false;
  }
  range.form = TextRange::kContent;
  range.start = start;
  range.end = end;
  return true;
}

// The range of the value of the key on line `line` (from 1) of a text
// resource file: after "=" and its blanks to the end of the line before its
// blanks.
bool LineValueRange(const std::string& bytes, unsigned long line, TextRange& range) {
  std::size_t start = 0;
  for (unsigned long n = 1; n < line; ++n) {
    start = bytes.find('\n', start);
    if (start == std::string::npos) return false;
    ++start;
  }
  std::size_t end = bytes.find('\n', start);
  if (end == std::string::npos) end = bytes.size();
  const std::size_t equals = bytes.find('=', start);
  if (equals == std::string::npos || equals >= end) return false;
  std::size_t from = equals + 1;
  while (from < end && (bytes[from] == ' ' || bytes[from] == '\t')) ++from;
  std::size_t to = end;
  while (to > from && std::strchr(" \t\r", bytes[to - 1]) != nullptr) --to;
  range.form = TextRange::kLineValue;
  range.start = from;
  range.end = to;
  return true;
}

// The UTF-8 text written at `range`, escaped as the range needs; false with
// `why` when it cannot stand there.
bool Written(const TextRange& range, const std::string& text, std::string& out, std::string& why) {
  switch (range.form) {
    case TextRange::kContent:
      out = Escape(text);
      return true;
    case TextRange::kCdata:
      if (text.find("]]>") != std::string::npos) {
        why = "\"]]>\" cannot stand in a CDATA section";
        return false;
      }
      out = text;
      return true;
    case TextRange::kAttribute:
      out = Escape(text, range.quote);
      return true;
    case TextRange::kEmptyElement:
      out = ">" + Escape(text) + "</" + range.tag + ">";
      return true;
    case TextRange::kLineValue:
      if (text.find_first_of("\r\n") != std::string::npos) {
        why = "a line break cannot stand in a text resource file's value";
        return false;
      }
      if (!text.empty() && (std::strchr(" \t", text.front()) != nullptr ||
                            std::strchr(" \t", text.back()) != nullptr)) {
        why = "the registry drops blanks at the start and end of a value";
        return false;
      }
      out = text;
      return true;
  }
  return false;
}

// The element of `to` that stands where element `index` of `from` stands:
// the same chain of tags and names from the root. -1 when there is none.
int Counterpart(const XmlSourceMap& from, int index, const XmlSourceMap& to) {
  if (index < 0 || from.elements.empty() || to.elements.empty()) return -1;
  std::vector<int> chain;
  for (int i = index; i >= 0; i = from.elements[static_cast<std::size_t>(i)].parent) {
    chain.push_back(i);
  }
  std::reverse(chain.begin(), chain.end());
  if (from.elements[0].tag != to.elements[0].tag) return -1;
  int here = 0;
  for (std::size_t step = 1; step < chain.size(); ++step) {
    const XmlElementPlace& parent = from.elements[static_cast<std::size_t>(chain[step - 1])];
    const XmlElementPlace& want = from.elements[static_cast<std::size_t>(chain[step])];
    int occurrence = 0;
    for (int sibling : parent.children) {
      if (sibling == chain[step]) break;
      const XmlElementPlace& s = from.elements[static_cast<std::size_t>(sibling)];
      if (s.tag == want.tag && s.hasName == want.hasName && s.name == want.name) ++occurrence;
    }
    int found = -1;
    for (int child : to.elements[static_cast<std::size_t>(here)].children) {
      const XmlElementPlace& c = to.elements[static_cast<std::size_t>(child)];
      if (c.tag == want.tag && c.hasName == want.hasName && c.name == want.name &&
          occurrence-- == 0) {
        found = child;
        break;
      }
    }
    if (found < 0) return -1;
    here = found;
  }
  return here;
}

// ---------------------------------------------------------------------------
// libgettextpo's error handlers: problems are collected; a fatal one ends
// the call through a jump, as the library requires that it not return.

struct PoErrors {
  std::vector<PoProblem> problems;
  std::jmp_buf fatal;
};

thread_local PoErrors* currentErrors = nullptr;

void NoteXerror(int severity, po_message_t, const char* filename, std::size_t lineno,
                std::size_t column, int, const char* text) {
  PoProblem problem;
  if (filename != nullptr) {
    problem.file = filename;
    if (lineno != static_cast<std::size_t>(-1)) {
      problem.line = lineno;
      if (column != static_cast<std::size_t>(-1)) problem.column = column + 1;
    }
  }
  problem.message = text != nullptr ? text : "";
  while (!problem.message.empty() && problem.message.back() == '\n') problem.message.pop_back();
  if (severity != PO_SEVERITY_WARNING && currentErrors != nullptr) {
    currentErrors->problems.push_back(problem);
  }
  if (severity == PO_SEVERITY_FATAL_ERROR && currentErrors != nullptr) {
    std::longjmp(currentErrors->fatal, 1);
  }
}

void NoteXerror2(int severity, po_message_t message1, const char* filename1, std::size_t lineno1,
                 std::size_t column1, int multiline1, const char* text1, po_message_t, const char*,
                 std::size_t, std::size_t, int, const char*) {
  NoteXerror(severity, message1, filename1, lineno1, column1, multiline1, text1);
}

const po_xerror_handler kHandler = {NoteXerror, NoteXerror2};

// Frees a PO file. po_file_free leaves each message's msgctxt allocated;
// setting it to null frees it.
void FreePo(po_file_t file) {
  po_message_iterator_t iterator = po_message_iterator(file, nullptr);
  for (po_message_t m; (m = po_next_message(iterator)) != nullptr;) {
    po_message_set_msgctxt(m, nullptr);
  }
  po_message_iterator_free(iterator);
  po_file_free(file);
}

// A PO file in memory, freed on every path.
using PoFile = std::unique_ptr<std::remove_pointer<po_file_t>::type, void (*)(po_file_t)>;

// gettext's PO lexer copies the name of every file it reads (po-lex.c,
// lex_start) and never frees the copy, since the positions of the messages
// read may point at it: one small allocation per PO file, which the leak
// checker of a sanitizer build is told to leave alone.
void IgnoreLeaks(bool ignore) {
#ifdef __SANITIZE_ADDRESS__
  if (ignore) {
    __lsan_disable();
  } else {
    __lsan_enable();
  }
#else
  (void)ignore;
#endif
}

// The calls a fatal error jumps out of, with nothing of their own to lose.
po_file_t GuardedRead(const char* path, PoErrors& errors) {
  if (setjmp(errors.fatal) != 0) return nullptr;
  return po_file_read(path, &kHandler);
}

void GuardedWrite(po_file_t file, const char* path, PoErrors& errors) {
  if (setjmp(errors.fatal) != 0) return;
  po_file_write(file, path, &kHandler);
}

PoFile ReadPo(const std::string& path, std::vector<PoProblem>& problems) {
  PoErrors errors;
  currentErrors = &errors;
  IgnoreLeaks(true);
  po_file_t file = GuardedRead(path.c_str(), errors);
  IgnoreLeaks(false);
  currentErrors = nullptr;
  for (PoProblem& p : errors.problems) {
    if (p.file.empty()) p.file = path;
    problems.push_back(p);
  }
  if (!errors.problems.empty() && file != nullptr) {
    FreePo(file);
    file = nullptr;
  }
  return PoFile(file, FreePo);
}

bool WritePo(po_file_t file, const std::string& path, std::vector<PoProblem>& problems) {
  PoErrors errors;
  currentErrors = &errors;
  GuardedWrite(file, path.c_str(), errors);
  currentErrors = nullptr;
  for (PoProblem& p : errors.problems) {
    if (p.file.empty()) p.file = path;
    problems.push_back(p);
  }
  return errors.problems.empty();
}

std::string HeaderField(const char* header, const char* field) {
  if (header == nullptr) return std::string();
  char* value = po_header_field(header, field);
  if (value == nullptr) return std::string();
  std::string text = value;
  std::free(value);
  return text;
}

std::string Basename(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool MakeDirectories(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      const std::string prefix = path.substr(0, i);
      if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

std::string Trimmed(const std::string& text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return std::string();
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end + 1 - start);
}

// The comments right before each text of a file, by the text's line (and
// column, for XML), marks left out.
class Comments {
 public:
  Comments(const std::string& bytes, FileKind kind) {
    if (kind != FileKind::kResourceText) {
      xml_ = true;
      map_ = ScanXmlSource(bytes);
      return;
    }
    std::istringstream in(bytes);
    std::string line;
    unsigned long number = 0;
    std::string pending;
    while (std::getline(in, line)) {
      ++number;
      const std::size_t first = line.find_first_not_of(" \t\r");
      if (first != std::string::npos && line[first] == '#') {
        const std::string text = Trimmed(line.substr(first + 1));
        if (text.compare(0, 5, "oska:") != 0) pending += (pending.empty() ? "" : "\n") + text;
        continue;
      }
      if (!pending.empty()) lines_[number] = pending;
      pending.clear();
    }
  }

  std::string at(unsigned long line, unsigned long column) const {
    if (!xml_) {
      auto found = lines_.find(line);
      return found == lines_.end() ? std::string() : found->second;
    }
    const int index = map_.at(line, column);
    if (index < 0) return std::string();
    std::string text;
    for (const std::string& comment : map_.elements[static_cast<std::size_t>(index)].comments) {
      const std::string t = Trimmed(comment);
      if (t.compare(0, 5, "oska:") != 0 && !t.empty()) text += (text.empty() ? "" : "\n") + t;
    }
    return text;
  }

  // The comments before the root element: the file's own.
  std::string file() const {
    if (!xml_ || map_.elements.empty()) return std::string();
    return at(map_.elements[0].line, map_.elements[0].column);
  }

 private:
  bool xml_ = false;
  XmlSourceMap map_;
  std::map<unsigned long, std::string> lines_;
};

std::string Revision(const std::string& path) {
  struct stat info;
  std::time_t when = 0;
  if (::stat(path.c_str(), &info) == 0) when = info.st_mtime;
  std::tm tm;
  gmtime_r(&when, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M+0000", &tm);
  return text;
}

// Whether msgfmt -c would refuse the pair as translated: conversions that
// do not match, or a line feed at the start or end of one text only.
bool BreaksFormat(const std::string& original, const std::string& translation) {
  if (translation.empty()) return false;
  // A date format is strftime's: msgfmt does not read it as printf's.
  if (original.find('%') != std::string::npos && ScanFormat(original).dateFormat) return false;
  if (!ComparePlaceholders(original, translation, "", "").empty()) return true;
  if (translation.find('%') != std::string::npos && !ScanFormat(translation).problems.empty()) {
    return true;
  }
  auto starts = [](const std::string& t) { return !t.empty() && t.front() == '\n'; };
  auto ends = [](const std::string& t) { return !t.empty() && t.back() == '\n'; };
  return starts(original) != starts(translation) || ends(original) != ends(translation);
}

}  // namespace

// ---------------------------------------------------------------------------
// Export.

PoExportResult ExportPo(const PoExportOptions& options) {
  PoExportResult result;
  std::vector<std::string> files;
  std::vector<WalkError> walkErrors;
  ListFiles(options.original, files, walkErrors);
  for (const WalkError& error : walkErrors)
    result.errors.push_back({error.path, 0, 0, error.message});
  const std::string language = Basename(options.translation);

  for (const std::string& rel : files) {
    const std::string pathA = options.original + "/" + rel;
    const std::string pathB = options.translation + "/" + rel;
    const FileKind kind = GuessKind(pathA);
    const FileReport a = ReadFile(pathA, kind);
    if (!a.unreadable.empty() || !a.parsed) {
      const Finding* cause = a.findings.empty() ? nullptr : &a.findings.front();
      result.errors.push_back({pathA, cause ? cause->line : 0, cause ? cause->column : 0,
                               a.unreadable.empty() ? "cannot export: " + cause->message
                                                    : "cannot read: " + a.unreadable});
      continue;
    }
    std::map<std::string, const Item*> translated;
    FileReport b;
    FileMarks marksB;
    struct stat info;
    if (::stat(pathB.c_str(), &info) == 0) {
      b = ReadFile(pathB, kind);
      if (!b.unreadable.empty()) {
        result.errors.push_back({pathB, 0, 0, "cannot read: " + b.unreadable});
        continue;
      }
      if (!b.parsed) {
        const Finding& cause = b.findings.front();
        result.errors.push_back(
            {pathB, cause.line, cause.column, "cannot export: " + cause.message});
        continue;
      }
      for (const Item& item : b.items) translated.emplace(item.path, &item);
      marksB = ReadMarks(pathB, kind);
    }
    std::map<std::string, std::string> oldTexts;
    if (!options.since.empty()) {
      for (const Item& item : ReadFile(options.since + "/" + rel, kind).items) {
        oldTexts.emplace(item.path, item.text);
      }
    }
    std::string bytesA;
    ReadBytes(pathA, bytesA);
    const Comments comments(bytesA, kind);
    const FileMarks marksA = ReadMarks(pathA, kind);

    PoFile po(po_file_create(), FreePo);
    po_message_iterator_t it = po_message_iterator(po.get(), nullptr);
    std::unique_ptr<std::remove_pointer<po_message_iterator_t>::type,
                    void (*)(po_message_iterator_t)>
        iterator(it, po_message_iterator_free);
    po_message_t header = po_message_create();
    po_message_set_msgid(header, "");
    const std::string headerText =
        "Project-Id-Version: " + rel + "\nPO-Revision-Date: " + Revision(pathB) +
        "\nLast-Translator: \nLanguage-Team: " + language + "\nLanguage: " + language +
        "\nMIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
        "Content-Transfer-Encoding: 8bit\nX-Oska-File: " +
        rel + "\nX-Oska-Kind: " + KindName(kind) + "\n";
    po_message_set_msgstr(header, headerText.c_str());
    const std::string fileComment = comments.file();
    if (!fileComment.empty()) po_message_set_extracted_comments(header, fileComment.c_str());
    po_message_insert(iterator.get(), header);

    bool bad = false;
    for (const Item& item : a.items) {
      if (!IsText(item) || item.text.empty()) continue;
      auto other = translated.find(item.path);
      std::string msgstr = other != translated.end() ? other->second->text : std::string();
      if (FirstBadUtf8(item.text) != std::string::npos ||
          FirstBadUtf8(msgstr) != std::string::npos) {
        result.errors.push_back({pathA, item.line, item.column,
                                 "cannot export " + item.path + ": its text is not UTF-8"});
        bad = true;
        break;
      }
      const bool same =
          marksA.at(item.line, item.column).same ||
          (other != translated.end() && marksB.at(other->second->line, other->second->column).same);
      // A copy of the original is no translation.
      if (msgstr == item.text && !same) msgstr.clear();
      po_message_t m = po_message_create();
      po_message_set_msgctxt(m, item.path.c_str());
      po_message_set_msgid(m, item.text.c_str());
      po_message_set_msgstr(m, msgstr.c_str());
      po_message_add_filepos(m, rel.c_str(), item.line);
      if (item.text.find('%') != std::string::npos) {
        const FormatScan scan = ScanFormat(item.text);
        if (!scan.conversions.empty() && !scan.dateFormat) po_message_set_format(m, "c-format", 1);
      }
      const std::string extracted = comments.at(item.line, item.column);
      if (!extracted.empty()) po_message_set_extracted_comments(m, extracted.c_str());
      auto old = oldTexts.find(item.path);
      bool fuzzy = false;
      if (old != oldTexts.end() && old->second != item.text && !msgstr.empty()) {
        fuzzy = true;
        po_message_set_prev_msgid(m, old->second.c_str());
      }
      if (BreaksFormat(item.text, msgstr)) {
        fuzzy = true;
        po_message_set_comments(m, "oska: the conversions or line feeds do not match the original");
      }
      if (fuzzy) {
        po_message_set_fuzzy(m, 1);
        ++result.fuzzy;
      }
      ++result.texts;
      result.translated += msgstr.empty() ? 0u : 1u;
      po_message_insert(iterator.get(), m);
    }
    if (bad) continue;
    const std::string target = options.output + "/" + rel + ".po";
    const std::size_t slash = target.find_last_of('/');
    if (!MakeDirectories(target.substr(0, slash))) {
      result.errors.push_back(
          {target, 0, 0, std::string("cannot create: ") + std::strerror(errno)});
      continue;
    }
    iterator.reset();
    if (WritePo(po.get(), target, result.errors)) result.written.push_back(target);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Import.

namespace {

// One change of a file's bytes.
struct Edit {
  std::size_t start;
  std::size_t end;
  std::size_t sequence;
  std::string bytes;  // in the file's encoding
};

// A translation file being rewritten: its new bytes, and what they must
// read back as.
struct Plan {
  std::string rel;
  std::string path;
  // The file the new bytes are made from: `path`, or the original's file
  // for a file the translation lacks (`create`).
  std::string source;
  bool create = false;
  FileKind kind = FileKind::kMessage;
  std::string bytes;
  std::vector<Edit> edits;
  std::map<std::string, std::string> expected;  // item path -> text
  std::string temporary;
};

struct Importer {
  const PoImportOptions& options;
  PoImportResult& result;

  void error(const std::string& file, const std::string& message, unsigned long line = 0) {
    result.errors.push_back({file, line, 0, message});
  }

  // The texts of one PO file, planned into `plan`.
  void planFile(po_file_t po, const std::string& poPath, const std::string& charset, Plan& plan);
  bool encode(const Plan& plan, const std::string& encoding, const std::string& utf8,
              std::string& out, const std::string& what);
};

bool Importer::encode(const Plan& plan, const std::string& encoding, const std::string& utf8,
                      std::string& out, const std::string& what) {
  if (Convert(utf8, "UTF-8", encoding, out)) return true;
  error(plan.path, what + ": the text cannot be encoded in " + encoding);
  return false;
}

void Importer::planFile(po_file_t po, const std::string& poPath, const std::string& charset,
                        Plan& plan) {
  const FileReport current = ReadFile(plan.source, plan.kind);
  if (!current.unreadable.empty()) return error(plan.source, "cannot read: " + current.unreadable);
  if (!current.parsed) {
    return error(plan.source, "cannot import: " + InOneLine(current.findings.front()));
  }
  if (!ReadBytes(plan.source, plan.bytes)) return error(plan.source, "cannot read");
  const bool xml = plan.kind != FileKind::kResourceText;
  const std::string encoding = xml ? XmlEncoding(plan.bytes) : "UTF-8";
  if (encoding.empty()) return error(plan.path, "cannot import into a UTF-16 or UTF-32 file");
  const XmlSourceMap map = xml ? ScanXmlSource(plan.bytes) : XmlSourceMap();

  std::map<std::string, const Item*> items;
  for (const Item& item : current.items) {
    if (IsText(item)) items.emplace(item.path, &item);
    plan.expected[item.path] = item.text;
  }
  // The original, for the texts the translation lacks.
  FileReport original;
  std::string originalBytes;
  XmlSourceMap originalMap;
  std::map<std::string, const Item*> originalItems;
  std::string originalEncoding = "UTF-8";
  if (!options.original.empty()) {
    const std::string pathA = options.original + "/" + plan.rel;
    original = ReadFile(pathA, plan.kind);
    if (original.unreadable.empty() && original.parsed && ReadBytes(pathA, originalBytes)) {
      for (const Item& item : original.items) {
        if (IsText(item)) originalItems.emplace(item.path, &item);
      }
      if (xml) {
        originalMap = ScanXmlSource(originalBytes);
        originalEncoding = XmlEncoding(originalBytes);
      }
    }
  }

  std::size_t sequence = 0;
  std::unique_ptr<std::remove_pointer<po_message_iterator_t>::type, void (*)(po_message_iterator_t)>
      iterator(po_message_iterator(po, nullptr), po_message_iterator_free);
  for (po_message_t m; (m = po_next_message(iterator.get())) != nullptr;) {
    if (po_message_is_obsolete(m)) continue;
    const char* context = po_message_msgctxt(m);
    if (context == nullptr && *po_message_msgid(m) == '\0') continue;  // the header
    if (context == nullptr) {
      error(poPath,
            "an entry without msgctxt names no text: \"" + std::string(po_message_msgid(m)) + "\"");
      continue;
    }
    std::string path;
    std::string msgstr;
    if (!Convert(context, charset, "UTF-8", path) ||
        !Convert(po_message_msgstr(m), charset, "UTF-8", msgstr)) {
      error(poPath, std::string("an entry is not in its declared charset ") + charset);
      continue;
    }
    auto item = items.find(path);
    auto originalItem = originalItems.find(path);
    const bool skipped = po_message_is_fuzzy(m) || msgstr.empty();
    // Without the original, a text the translation lacks is known only as
    // missing: an entry that would add it is refused.
    if (item == items.end() && options.original.empty() && !skipped) {
      error(poPath, "msgctxt \"" + path + "\" names no text of " + plan.path +
                        " (--original adds the texts the translation lacks)");
      continue;
    }
    if (item == items.end() && !options.original.empty() && originalItem == originalItems.end()) {
      error(poPath, "msgctxt \"" + path + "\" names no text of " + plan.path + " or of " +
                        options.original + "/" + plan.rel);
      continue;
    }
    if (skipped) {
      ++result.skipped;
      continue;
    }
    if (item != items.end() && item->second->text == msgstr) {
      ++result.same;
      continue;
    }
    if (item != items.end()) {
      TextRange range;
      std::string why;
      bool placed;
      if (xml) {
        const int index = map.at(item->second->line, item->second->column);
        placed = index >= 0 &&
                 ElementTextRange(plan.bytes, map.elements[static_cast<std::size_t>(index)],
                                  plan.kind == FileKind::kMessage, range, why);
      } else {
        placed = LineValueRange(plan.bytes, item->second->line, range);
      }
      std::string written;
      std::string encoded;
      if (!placed) {
        error(plan.path, path + ": the text cannot be placed" + (why.empty() ? "" : ": " + why));
        continue;
      }
      if (!Written(range, msgstr, written, why)) {
        error(plan.path, path + ": " + why);
        continue;
      }
      if (!encode(plan, encoding, written, encoded, path)) continue;
      plan.edits.push_back({range.start, range.end, sequence++, encoded});
      plan.expected[path] = msgstr;
      ++result.changed;
      continue;
    }
    // A text the translation lacks, added where it stands in the original.
    const Item& added = *originalItem->second;
    std::string lineUtf8;
    std::size_t at = 0;
    if (!xml) {
      if (msgstr.find_first_of("\r\n") != std::string::npos) {
        error(plan.path, path + ": a line break cannot stand in a text resource file's value");
        continue;
      }
      // After the line of the nearest earlier key of the original that the
      // translation has; else before the translation's first key.
      at = std::string::npos;
      for (auto it = original.items.begin(); it != original.items.end() && it->path != path; ++it) {
        auto there = items.find(it->path);
        if (there == items.end()) continue;
        std::size_t offset = 0;
        for (unsigned long n = 1; n <= there->second->line && offset != std::string::npos; ++n) {
          offset = plan.bytes.find('\n', offset);
          if (offset != std::string::npos) ++offset;
        }
        at = offset == std::string::npos ? plan.bytes.size() : offset;
      }
      if (at == std::string::npos) {
        at = 0;
        if (!current.items.empty()) {
          for (unsigned long n = 1; n < current.items.front().line; ++n) {
            at = plan.bytes.find('\n', at) + 1;
          }
        }
      }
      lineUtf8 = added.path + " = " + msgstr + "\n";
      if (at == plan.bytes.size() && !plan.bytes.empty() && plan.bytes.back() != '\n') {
        lineUtf8 = "\n" + lineUtf8;
      }
    } else {
      const int index = originalMap.at(added.line, added.column);
      if (index < 0) {
        error(plan.path, path + ": cannot be placed in the original");
        continue;
      }
      const XmlElementPlace& e = originalMap.elements[static_cast<std::size_t>(index)];
      const int parent = Counterpart(originalMap, e.parent, map);
      if (parent < 0 || map.elements[static_cast<std::size_t>(parent)].empty) {
        error(plan.path, path + ": cannot be added: the element around it is missing");
        continue;
      }
      // After the nearest earlier sibling the translation has, else first
      // in its parent; with the whitespace the original has before it.
      const XmlElementPlace& originalParent =
          originalMap.elements[static_cast<std::size_t>(e.parent)];
      at = map.elements[static_cast<std::size_t>(parent)].contentStart;
      std::size_t before = originalParent.contentStart;
      for (int sibling : originalParent.children) {
        if (sibling == index) break;
        before = originalMap.elements[static_cast<std::size_t>(sibling)].end;
        const int there = Counterpart(originalMap, sibling, map);
        if (there >= 0) at = map.elements[static_cast<std::size_t>(there)].end;
      }
      std::string gap = originalBytes.substr(before, e.start - before);
      if (gap.find_first_not_of(" \t\r\n") != std::string::npos) {
        const std::size_t lastLine = gap.find_last_of('\n');
        gap = lastLine == std::string::npos ? std::string() : gap.substr(lastLine);
      }
      TextRange range;
      std::string why;
      std::string written;
      if (!ElementTextRange(originalBytes, e, plan.kind == FileKind::kMessage, range, why) ||
          !Written(range, msgstr, written, why)) {
        error(plan.path, path + ": cannot be added: " + why);
        continue;
      }
      std::string head;
      std::string tail;
      if (!Convert(originalBytes.substr(e.start, range.start - e.start), originalEncoding, "UTF-8",
                   head) ||
          !Convert(originalBytes.substr(range.end, e.end - range.end), originalEncoding, "UTF-8",
                   tail) ||
          !Convert(gap, originalEncoding, "UTF-8", gap)) {
        error(plan.path, path + ": the original's element cannot be read in " + originalEncoding);
        continue;
      }
      lineUtf8 = gap + head + written + tail;
    }
    std::string encoded;
    if (!encode(plan, encoding, lineUtf8, encoded, path)) continue;
    plan.edits.push_back({at, at, sequence++, encoded});
    plan.expected[path] = msgstr;
    ++result.added;
  }
}

// Applies the edits to the bytes, the last first so that offsets hold.
std::string Apply(const Plan& plan) {
  std::vector<Edit> edits = plan.edits;
  std::sort(edits.begin(), edits.end(), [](const Edit& x, const Edit& y) {
    return x.start != y.start ? x.start > y.start : x.sequence > y.sequence;
  });
  std::string bytes = plan.bytes;
  for (const Edit& edit : edits) bytes.replace(edit.start, edit.end - edit.start, edit.bytes);
  return bytes;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return ::fsync(fd) == 0;
}

}  // namespace

PoImportResult ImportPo(const PoImportOptions& options) {
  PoImportResult result;
  Importer importer{options, result};
  std::vector<std::string> known;
  std::vector<WalkError> walkErrors;
  ListFiles(options.translation, known, walkErrors);
  for (const WalkError& error : walkErrors) importer.error(error.path, error.message);
  const std::set<std::string> knownFiles(known.begin(), known.end());
  // With the original, a file of the translation it lacks is no
  // translation of it either.
  std::vector<std::string> originals;
  if (!options.original.empty()) ListFiles(options.original, originals, walkErrors);
  const std::set<std::string> originalFiles(originals.begin(), originals.end());

  std::vector<PoFile> pos;
  std::vector<Plan> plans;
  std::set<std::string> seen;
  for (const std::string& poPath : options.poFiles) {
    PoFile po = ReadPo(poPath, result.errors);
    if (po == nullptr) {
      if (result.errors.empty()) importer.error(poPath, "cannot read");
      continue;
    }
    // The library hands out a copy of the header, for the caller to free.
    const std::unique_ptr<char, void (*)(void*)> headerCopy(
        const_cast<char*>(po_file_domain_header(po.get(), nullptr)), std::free);
    const char* header = headerCopy.get();
    std::string rel = HeaderField(header, "X-Oska-File");
    if (rel.empty()) {
      rel = Basename(poPath);
      if (rel.size() > 3 && rel.compare(rel.size() - 3, 3, ".po") == 0) rel.resize(rel.size() - 3);
    }
    // The file is one of the translation's own, never a path the PO gives.
    // A file of the original that the translation lacks is made from the
    // original's (with --original).
    auto found = knownFiles.find(rel);
    auto inOriginal = originalFiles.find(rel);
    const bool create = found == knownFiles.end() && inOriginal != originalFiles.end();
    if (create) found = inOriginal;
    if (found == knownFiles.end() && !create) {
      importer.error(poPath, "names no file of " + options.translation + ": \"" + rel + "\"");
      continue;
    }
    if (!options.original.empty() && inOriginal == originalFiles.end()) {
      importer.error(poPath, "names no file of " + options.original + ": \"" + rel + "\"");
      continue;
    }
    if (!seen.insert(*found).second) {
      importer.error(poPath, "a second PO file for " + *found);
      continue;
    }
    std::string charset = "UTF-8";
    const std::string type = HeaderField(header, "Content-Type");
    const std::size_t at = type.find("charset=");
    if (at != std::string::npos) charset = Trimmed(type.substr(at + 8));
    if (charset.empty() || Upper(charset) == "CHARSET") charset = "UTF-8";
    Plan plan;
    plan.rel = *found;
    plan.path = options.translation + "/" + *found;
    plan.create = create;
    plan.source = create ? options.original + "/" + *found : plan.path;
    plan.kind = GuessKind(plan.source);
    importer.planFile(po.get(), poPath, charset, plan);
    plans.push_back(std::move(plan));
    pos.push_back(std::move(po));
  }

  // Each changed file is written beside itself and read back through the
  // library's readers before anything replaces anything.
  for (Plan& plan : plans) {
    if (!result.errors.empty()) break;
    if (plan.edits.empty()) continue;
    const std::string bytes = Apply(plan);
    const std::size_t slash = plan.path.find_last_of('/');
    // A new file is made in the translation's directory, whose
    // sub-directories may not be there yet, and moved into place at the end.
    const std::string dir = plan.create                  ? options.translation
                            : slash == std::string::npos ? "."
                                                         : plan.path.substr(0, slash);
    const std::string name = Basename(plan.path);
    std::string pattern = dir + "/.oska-XXXXXX-" + name;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkstemps(buffer.data(), static_cast<int>(name.size() + 1));
    if (fd < 0) {
      importer.error(plan.path, std::string("cannot write beside it: ") + std::strerror(errno));
      break;
    }
    plan.temporary = buffer.data();
    struct stat info;
    const bool wrote = WriteAll(fd, bytes) && ::stat(plan.source.c_str(), &info) == 0 &&
                       ::fchmod(fd, info.st_mode & 07777) == 0;
    ::close(fd);
    if (!wrote) {
      importer.error(plan.path, std::string("cannot write beside it: ") + std::strerror(errno));
      break;
    }
    const FileReport back = ReadFile(plan.temporary, plan.kind);
    std::map<std::string, std::string> read;
    for (const Item& item : back.items) read.emplace(item.path, item.text);
    if (!back.parsed || read != plan.expected) {
      std::string what = "the file would not read back as imported";
      for (const auto& entry : plan.expected) {
        auto it = read.find(entry.first);
        if (it == read.end() || it->second != entry.second) {
          what += ": " + entry.first;
          break;
        }
      }
      importer.error(plan.path, what);
      break;
    }
  }
  if (!result.errors.empty()) {
    for (const Plan& plan : plans) {
      if (!plan.temporary.empty()) ::unlink(plan.temporary.c_str());
    }
    result.changed = result.added = 0;
    return result;
  }
  for (const Plan& plan : plans) {
    if (plan.temporary.empty()) continue;
    const std::size_t slash = plan.path.find_last_of('/');
    if (plan.create && !MakeDirectories(plan.path.substr(0, slash))) {
      importer.error(plan.path,
                     std::string("cannot create its directory: ") + std::strerror(errno));
      ::unlink(plan.temporary.c_str());
      continue;
    }
    if (::rename(plan.temporary.c_str(), plan.path.c_str()) != 0) {
      importer.error(plan.path, std::string("cannot replace: ") + std::strerror(errno));
      ::unlink(plan.temporary.c_str());
      continue;
    }
    result.written.push_back(plan.path);
  }
  return result;
}

}  // namespace oska
