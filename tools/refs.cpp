/*
 * Compares the names that source code refers to with the names that files define, and reports
 * undefined references and, if asked, unused definitions. The Add functions fill a Definitions
 * first, and CheckReferences then makes the comparison. ExcludeUnused, where wanted, comes after
 * it and thins the unused findings without reordering them, because UnusedPerFile relies on
 * findings of one file standing together. FormatSummary puts the counts the report then holds into
 * one line. ListSources, with IsSourceName as its filter, finds the source files under a path.
 */
#include "refs.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "dirwalk.h"

namespace oska {

namespace {

// Keeps the first place in each file.
void Define(Definitions::Items& items, const std::string& path, const std::string& file,
            const DefinedItem& item) {
  // Indexing creates the entry and a place is then sure to be in it, so no path has an empty list;
  // CheckReferences relies on that when it takes the first place.
  std::vector<Place>& places = items[path];
  if (std::none_of(places.begin(), places.end(),
                   [&file](const Place& place) { return place.file == file; })) {
    places.push_back({file, item.line, item.column});
  }
}

// "a/b/c" gives "a/b"; a path without a slash gives the empty string, which ends the climb in
// AddMessageItems.
std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Code(const std::string& prefix, RefKind kind) {
  std::string name = RefKindName(kind);
  std::replace(name.begin(), name.end(), ' ', '-');
  return prefix + "-" + name;
}

bool Contains(const Definitions::Items& items, const std::string& item) {
  return items.count(item) != 0;
}

// Looks wider than the unused check does: a message reference may also name a parameter, and a
// parameter or group reference may name any node.
const Definitions::Items& Defining(const Definitions& definitions, RefKind kind) {
  switch (kind) {
    case RefKind::kMessage:
      return definitions.texts;
    case RefKind::kParams:
    case RefKind::kGroups:
      return definitions.nodes;
    case RefKind::kResource:
      return definitions.resources;
    case RefKind::kLocale:
      return definitions.locale;
  }
  return definitions.texts;
}

// The test for the slash keeps "ab" from counting as below "a", while "a/b" does.
bool AtOrBelow(const std::string& path, const std::string& group) {
  return path == group || (path.size() > group.size() &&
                           path.compare(0, group.size(), group) == 0 && path[group.size()] == '/');
}

}  // namespace

// One item feeds several maps: a message r/g/m goes into messages and texts and makes r/g and r
// nodes; a parameter r/l/p goes into texts and makes r/l a parameter list as well as a node. A
// node known only from what lies below it gets the place of the first such item in each file.
void AddMessageItems(const std::string& file, const std::vector<DefinedItem>& items,
                     Definitions& definitions) {
  for (const DefinedItem& item : items) {
    const std::string& path = item.path;
    if (item.kind == ItemKind::kMessage) Define(definitions.messages, path, file, item);
    if (item.kind == ItemKind::kMessage || item.kind == ItemKind::kParam)
      Define(definitions.texts, path, file, item);
    if (item.kind == ItemKind::kParam) Define(definitions.paramLists, Parent(path), file, item);
    if (item.kind == ItemKind::kGroup) Define(definitions.nodes, path, file, item);
    // Every node above an item, the root included, is a node a tag path
    // designates.
    for (std::string up = Parent(path); !up.empty(); up = Parent(up)) {
      Define(definitions.nodes, up, file, item);
    }
  }
}

void AddResourceItems(const std::string& file, const std::vector<DefinedItem>& items,
                      Definitions& definitions) {
  for (const DefinedItem& item : items) {
    if (item.kind == ItemKind::kKey) Define(definitions.resources, item.path, file, item);
  }
}

void AddLocaleItems(const std::string& file, const std::vector<DefinedItem>& items,
                    Definitions& definitions) {
  for (const DefinedItem& item : items) {
    if (item.kind == ItemKind::kKey) Define(definitions.locale, item.path, file, item);
  }
}

// One pass over the references reports the undefined ones and records each literal name as used;
// the definitions are then held against these records. An undefined name is recorded too, which
// changes nothing, since only defined names are looked up there.
RefsReport CheckReferences(const std::vector<SourceFile>& sources, const Definitions& definitions,
                           bool listUnused) {
  RefsReport report;
  report.files = sources.size();
  std::set<std::string> messages;
  std::set<std::string> paramLists;
  std::vector<std::string> groupLists;
  std::set<std::string> resources;
  std::set<std::string> locale;
  for (const SourceFile& source : sources) {
    for (const SourceRef& ref : source.refs) {
      ++report.references;
      RefFinding finding;
      finding.file = source.path;
      finding.line = ref.line;
      finding.column = ref.column;
      finding.function = ref.function;
      // Counted in `references` but not in `checked`, and it marks nothing as used, so what it
      // reaches at run time can still be listed as unused.
      if (!ref.literal) {
        finding.severity = Severity::kInfo;
        finding.code = "not-checked";
        finding.item = ref.call;
        finding.message = "not checked: an argument is not a literal";
        report.unchecked.push_back(finding);
        continue;
      }
      ++report.checked;
      switch (ref.kind) {
        case RefKind::kMessage:
          messages.insert(ref.item);
          break;
        case RefKind::kParams:
          paramLists.insert(ref.item);
          break;
        case RefKind::kGroups:
          groupLists.push_back(ref.item);
          break;
        case RefKind::kResource:
          resources.insert(ref.item);
          break;
        case RefKind::kLocale:
          locale.insert(ref.item);
          break;
      }
      if (Contains(Defining(definitions, ref.kind), ref.item)) continue;
      finding.severity = Severity::kError;
      finding.code = Code("undefined", ref.kind);
      finding.item = ref.item;
      finding.message = std::string("undefined ") + RefKindName(ref.kind) +
                        ": no given file defines it (" + ref.function + ")";
      report.undefined.push_back(finding);
    }
  }
  if (!listUnused) return report;

  auto unused = [&report](const Definitions::Items& items, const std::set<std::string>& used,
                          RefKind kind, const std::vector<std::string>& groups) {
    for (const auto& entry : items) {
      if (used.count(entry.first) != 0) continue;
      // A group reference covers the parameter lists at and below it, so it is tested as a path
      // prefix and not looked up. The calls for the other kinds pass no groups.
      if (std::any_of(groups.begin(), groups.end(),
                      [&entry](const std::string& g) { return AtOrBelow(entry.first, g); })) {
        continue;
      }
      RefFinding finding;
      finding.file = entry.second.front().file;
      finding.line = entry.second.front().line;
      finding.column = entry.second.front().column;
      finding.severity = Severity::kWarning;
      finding.code = Code("unused", kind);
      finding.item = entry.first;
      for (const Place& place : entry.second) finding.files.push_back(place.file);
      finding.message = std::string("unused ") + RefKindName(kind) + ": no reference reaches it";
      report.unused.push_back(finding);
    }
  };
  // Takes `messages` and not `texts`: parameters are reported by their list, in the next call, and
  // not one by one.
  unused(definitions.messages, messages, RefKind::kMessage, {});
  unused(definitions.paramLists, paramLists, RefKind::kParams, groupLists);
  unused(definitions.resources, resources, RefKind::kResource, {});
  unused(definitions.locale, locale, RefKind::kLocale, {});
  // Brings the findings of one file together, as UnusedPerFile needs. Findings of two kinds with
  // the same file and item stay in the order of the calls above.
  std::stable_sort(report.unused.begin(), report.unused.end(),
                   [](const RefFinding& x, const RefFinding& y) {
                     if (x.file != y.file) return NaturalLess(x.file, y.file);
                     return NaturalLess(x.item, y.item);
                   });
  return report;
}

// Compares runs of digits as numbers without converting them, so a long run cannot overflow: item2
// comes before item10 because its run is shorter. Leading zeros decide only when nothing else
// differs: a7 comes before a007.
bool NaturalLess(const std::string& a, const std::string& b) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  std::size_t j = 0;
  int zeros = 0;  // the first difference in leading zeros, the last resort
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t zi = i;
      std::size_t zj = j;
      while (zi < a.size() && a[zi] == '0') ++zi;
      while (zj < b.size() && b[zj] == '0') ++zj;
      std::size_t ei = zi;
      std::size_t ej = zj;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      // Without leading zeros the longer run is the larger number.
      if (ei - zi != ej - zj) return ei - zi < ej - zj;
      // Runs of equal length without leading zeros sort as text just as they do as numbers.
      const int cmp = a.compare(zi, ei - zi, b, zj, ej - zj);
      if (cmp != 0) return cmp < 0;
      if (zeros == 0 && zi - i != zj - j) zeros = zi - i < zj - j ? -1 : 1;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) {
        // Compared as unsigned, so that bytes above 127 sort after ASCII whether or not char is
        // signed.
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      }
      ++i;
      ++j;
    }
  }
  // The string that ends first is the smaller, and this outranks the zeros: a01 comes before a1b.
  if (i < a.size() || j < b.size()) return j < b.size();
  return zeros < 0;
}

void ExcludeUnused(RefsReport& report, const std::vector<std::string>& patterns) {
  if (patterns.empty()) return;
  auto excluded = [&patterns](const RefFinding& finding) {
    const std::size_t slash = finding.file.rfind('/');
    const std::string base =
        slash == std::string::npos ? finding.file : finding.file.substr(slash + 1);
    for (const std::string& pattern : patterns) {
      // Without flags '*' matches slashes too, so "*.xml" covers files in any folder.
      if (fnmatch(pattern.c_str(), finding.file.c_str(), 0) == 0 ||
          fnmatch(pattern.c_str(), base.c_str(), 0) == 0 ||
          fnmatch(pattern.c_str(), finding.item.c_str(), 0) == 0) {
        return true;
      }
      std::string folder = pattern;
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      // The slash added to the folder keeps "lang" from covering "language/x".
      if (finding.file.compare(0, folder.size() + 1, folder + "/") == 0) return true;
      if (AtOrBelow(finding.item, pattern)) return true;
    }
    return false;
  };
  report.unused.erase(std::remove_if(report.unused.begin(), report.unused.end(), excluded),
                      report.unused.end());
}

std::vector<std::pair<std::string, std::size_t>> UnusedPerFile(const RefsReport& report) {
  std::vector<std::pair<std::string, std::size_t>> counts;
  for (const RefFinding& finding : report.unused) {
    // A new count starts where the file changes: findings in a, a, b give (a, 2) and (b, 1).
    if (counts.empty() || counts.back().first != finding.file) counts.emplace_back(finding.file, 0);
    ++counts.back().second;
  }
  return counts;
}

std::string FormatSummary(const RefsReport& report, bool listUnused) {
  auto count = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string text = "refs: " + count(report.files, "file", "files") + " scanned, " +
                     count(report.references, "reference", "references") + " found, " +
                     std::to_string(report.checked) + " checked, " +
                     std::to_string(report.undefined.size()) + " undefined, " +
                     std::to_string(report.unchecked.size()) + " not checked";
  // Left out when the unused were not asked for, as a zero would then tell of a check that was not
  // made.
  if (listUnused) text += ", " + std::to_string(report.unused.size()) + " unused";
  return text;
}

bool IsSourceName(const std::string& path) {
  static const char* const kEndings[] = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp"};
  const std::size_t dot = path.rfind('.');
  // A dot in a folder's name, as in "a.d/readme", starts no ending.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  const std::string ending = path.substr(dot);
  return std::any_of(std::begin(kEndings), std::end(kEndings),
                     [&ending](const char* e) { return ending == e; });
}

bool ListSources(const std::string& path, std::vector<std::string>& sources, std::string& error) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    // A file named outright is taken whatever its ending; the filter applies only to what a
    // directory holds.
    sources.push_back(path);
    return true;
  }
  // Collected apart, so that a walk with errors adds nothing to `sources`; only its first error is
  // passed on.
  std::vector<std::string> found;
  std::vector<WalkError> errors;
  ListTree(path, IsSourceName, found, errors);
  if (!errors.empty()) {
    error = errors[0].path + ": " + errors[0].message;
    return false;
  }
  const std::string prefix = path.size() > 1 && path.back() == '/' ? path : path + "/";
  for (const std::string& rel : found) sources.push_back(prefix + rel);
  return true;
}

}  // namespace oska
