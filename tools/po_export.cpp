// oska po export: one PO file per file of the original (po.h).
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>

#include "compare.h"
#include "formats.h"
#include "lint.h"
#include "marks.h"
#include "po.h"
#include "po_common.h"
#include "po_gettext.h"
#include "xmlsource.h"

namespace oska {

using po_internal::Basename;
using po_internal::FreePo;
using po_internal::IsText;
using po_internal::MakeDirectories;
using po_internal::PoFile;
using po_internal::PoIterator;
using po_internal::ReadBytes;
using po_internal::Trimmed;
using po_internal::WritePo;

namespace {

// The comments right before each text of a file, by the text's line (and
// column, for XML), marks left out.
class Comments {
 public:
  // XML kinds leave the work to ScanXmlSource and are looked up by position later. Resource files
  // are read here line by line: "#" lines gather in `pending` until another line comes, and that
  // line's number becomes their key.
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
      // A blank line takes the pending comments as well, so a comment set off from the text below
      // it by a blank line is not given to that text.
      if (!pending.empty()) lines_[number] = pending;
      pending.clear();
    }
  }

  // `column` matters for XML only, where several elements can share a line; a resource file has
  // one entry per line. A position with no comment gives an empty string.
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

// The time is taken in UTC, which is what makes the fixed "+0000" true. A file that is not there
// yet gets the epoch, 1970-01-01 00:00+0000.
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
  // The two texts are compared first; the translation's own scan then catches malformed
  // conversions that the comparison did not report.
  if (!ComparePlaceholders(original, translation, "", "").empty()) return true;
  if (translation.find('%') != std::string::npos && !ScanFormat(translation).problems.empty()) {
    return true;
  }
  // Only the presence of a line feed at each end counts, not how many: "Done\n" against "Fertig"
  // breaks the format, "Done\n" against "Fertig\n\n" does not.
  auto starts = [](const std::string& t) { return !t.empty() && t.front() == '\n'; };
  auto ends = [](const std::string& t) { return !t.empty() && t.back() == '\n'; };
  return starts(original) != starts(translation) || ends(original) != ends(translation);
}

}  // namespace

// Each file of the original is handled on its own: read both sides, index the translation by item
// path, build the messages in the original's order, then write. A failure adds an error and moves
// on to the next file, so a result can hold both written files and errors.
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
    // The pointers lead into `b.items`, so `b` is declared beside the map, outside the block that
    // fills it, and must not change while the map is in use. If a path occurs twice, the first
    // item wins.
    std::map<std::string, const Item*> translated;
    FileReport b;
    FileMarks marksB;
    struct stat info;
    // With no translation file the map stays empty and every msgstr comes out empty, which gives
    // translators a blank PO file to start from.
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
    // The older original serves only to spot changed texts. Nothing about it is reported as an
    // error, and a text it lacks is not marked as changed.
    if (!options.since.empty()) {
      for (const Item& item : ReadFile(options.since + "/" + rel, kind).items) {
        oldTexts.emplace(item.path, item.text);
      }
    }
    std::string bytesA;
    ReadBytes(pathA, bytesA);
    const Comments comments(bytesA, kind);
    const FileMarks marksA = ReadMarks(pathA, kind);

    // `iterator` is declared after `po` so that it is destroyed first on every way out of this
    // round.
    PoFile po(po_file_create(), FreePo);
    PoIterator iterator(po_message_iterator(po.get(), nullptr), po_message_iterator_free);
    po_message_t header = po_message_create();
    // PO marks its header by an empty msgid, and it goes in before the texts.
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
      // The header promises UTF-8, so both texts must keep to it. The test comes before
      // po_message_create, because a message belongs to the file only once inserted and would leak
      // on this break.
      if (FirstBadUtf8(item.text) != std::string::npos ||
          FirstBadUtf8(msgstr) != std::string::npos) {
        result.errors.push_back({pathA, item.line, item.column,
                                 "cannot export " + item.path + ": its text is not UTF-8"});
        bad = true;
        break;
      }
      // A mark on either side is enough. "OK" translated as "OK" keeps its msgstr with a mark and
      // counts as untranslated without one.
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
      // If "Open" became "Open file" and the translation is still "Öffnen", the entry turns fuzzy
      // and shows "Open" as the older text. An untranslated text has nothing to recheck, so it is
      // left alone.
      if (old != oldTexts.end() && old->second != item.text && !msgstr.empty()) {
        fuzzy = true;
        po_message_set_prev_msgid(m, old->second.c_str());
      }
      // This runs after copies of the original were cleared, so an unmarked copy is never judged
      // here.
      if (BreaksFormat(item.text, msgstr)) {
        fuzzy = true;
        po_message_set_comments(m, "oska: the conversions or line feeds do not match the original");
      }
      if (fuzzy) {
        po_message_set_fuzzy(m, 1);
        ++result.fuzzy;
      }
      ++result.texts;
      // Both reasons for fuzzy need a msgstr, so fuzzy entries are counted as translated too and
      // `fuzzy` never exceeds `translated`.
      result.translated += msgstr.empty() ? 0u : 1u;
      po_message_insert(iterator.get(), m);
    }
    // One text that cannot be exported drops the whole file, so no partial PO file is written.
    if (bad) continue;
    // With output "out" and file "a/b.xml" the target is "out/a/b.xml.po" and the directory made
    // is "out/a". The joined path has at least one slash, so the search below finds one.
    const std::string target = options.output + "/" + rel + ".po";
    const std::size_t slash = target.find_last_of('/');
    if (!MakeDirectories(target.substr(0, slash))) {
      result.errors.push_back(
          {target, 0, 0, std::string("cannot create: ") + std::strerror(errno)});
      continue;
    }
    // Released early so that no iterator is open on the file while it is written.
    iterator.reset();
    // WritePo adds its own problems to the errors, so a failure needs no further report.
    if (WritePo(po.get(), target, result.errors)) result.written.push_back(target);
  }
  return result;
}

}  // namespace oska
