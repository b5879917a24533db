// oska po import: the edits one PO file makes to its translation file.
#include <memory>

#include "formats.h"
#include "po_common.h"
#include "po_gettext.h"
#include "po_import_internal.h"
#include "xmlsource.h"

namespace oska {
namespace po_internal {

// Takes text already escaped for its place, so the markup of an added element is converted along
// with it. A failure is reported against the translation's own path and costs only that entry:
// planFile goes on to the next one.
bool Importer::encode(const Plan& plan, const std::string& encoding, const std::string& utf8,
                      std::string& out, const std::string& what) {
  if (Convert(utf8, "UTF-8", encoding, out)) return true;
  error(plan.path, what + ": the text cannot be encoded in " + encoding);
  return false;
}

// A source that cannot be read or parsed ends the plan before any entry is looked at; a bad entry
// is only reported and passed over, so `plan` can hold edits beside errors in `result`. Nothing is
// applied here: the offsets of the edits refer to plan.bytes as read, which must stay unchanged
// for them to hold.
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
  // Places are found by searching the bytes for single ASCII characters such as '<', which two-
  // and four-byte encodings would break.
  if (encoding.empty()) return error(plan.path, "cannot import into a UTF-16 or UTF-32 file");
  const XmlSourceMap map = xml ? ScanXmlSource(plan.bytes) : XmlSourceMap();

  std::map<std::string, const Item*> items;
  for (const Item& item : current.items) {
    // The map points into current.items, as originalItems does into original.items, so neither
    // report may change while the entries are read. A path met twice keeps its first item.
    if (IsText(item)) items.emplace(item.path, &item);
    // Takes in items of every kind, so what no entry touches has an expected text too.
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
    // An original that cannot be read raises no error of its own: originalItems stays empty, and
    // an entry that needs it fails below as naming no text.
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

  // One counter for replacements and insertions alike; Apply uses it to keep several insertions at
  // one offset in PO order.
  std::size_t sequence = 0;
  PoIterator iterator(po_message_iterator(po, nullptr), po_message_iterator_free);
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
    // With an original given, an unknown msgctxt is an error even for a fuzzy or empty entry, as
    // this test comes before the skip. Past both, an entry without `item` has a valid
    // `originalItem`, which the adding code dereferences.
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
        // A negative index means that no element was found for the item; `why` then stays empty
        // and the message gives no reason.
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
      // The plain msgstr, not the escaped bytes, since reading the file back undoes the escapes.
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
      // Counterpart answers a negative e.parent, that of a root, with -1, so originalParent below
      // is indexed only with a real parent.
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
        // `before` follows every earlier sibling, `at` only those the translation has: the gap is
        // measured in the original, the insertion point in the translation.
        before = originalMap.elements[static_cast<std::size_t>(sibling)].end;
        const int there = Counterpart(originalMap, sibling, map);
        if (there >= 0) at = map.elements[static_cast<std::size_t>(there)].end;
      }
      std::string gap = originalBytes.substr(before, e.start - before);
      // A gap with more than blanks in it, such as a comment, is cut to what follows its last line
      // break, that break included. After a comment on a line of its own this leaves just the
      // break and the indent.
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
      // The new element is the original's own with only its text replaced, so its attributes and
      // any markup after the text come along. It passes through UTF-8 because the two files may
      // differ in encoding.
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

}  // namespace po_internal
}  // namespace oska
