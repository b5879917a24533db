#include "compare.h"

#include <map>
#include <set>

#include "formats.h"

namespace oska {

namespace {

bool IsText(const Item& item) { return item.kind != "group"; }

Finding Difference(const std::string& file, const Item& item, const char* code,
                   const std::string& message) {
  Finding finding;
  finding.file = file;
  finding.line = item.line;
  finding.column = item.column;
  finding.severity = Severity::kWarning;
  finding.code = code;
  finding.item = item.path;
  finding.message = item.kind + " " + message;
  return finding;
}

void Count(FileStat& total, const FileStat& file) {
  total.total += file.total;
  total.present += file.present;
  total.missing += file.missing;
  total.extra += file.extra;
}

// The texts of a file that is on one side only; none when it cannot be read.
unsigned long CountTexts(const std::string& path) {
  const FileReport report = ReadFile(path, GuessKind(path));
  unsigned long texts = 0;
  for (const Item& item : report.items) texts += IsText(item) ? 1u : 0u;
  return texts;
}

}  // namespace

double FileStat::translated() const {
  return total == 0 ? 100.0 : 100.0 * static_cast<double>(present) / static_cast<double>(total);
}

std::string ComparePlaceholders(const std::string& a, const std::string& b,
                                const std::string& labelA, const std::string& labelB) {
  if (a.find('%') == std::string::npos) return std::string();
  const FormatScan scanA = ScanFormat(a);
  const FormatScan scanB = ScanFormat(b);
  // A date format's conversions may be reordered freely.
  if (scanA.dateFormat) return std::string();
  if (ArgumentTypes(scanA) == ArgumentTypes(scanB)) return std::string();
  return "placeholders differ: " + labelA + " has \"" + ConversionList(scanA) + "\", " + labelB +
         " has \"" + ConversionList(scanB) + "\"";
}

DiffReport CompareDirectories(const std::string& dirA, const std::string& dirB) {
  DiffReport diff;
  std::vector<std::string> filesA;
  std::vector<std::string> filesB;
  std::vector<WalkError> walkErrors;
  ListFiles(dirA, filesA, walkErrors);
  ListFiles(dirB, filesB, walkErrors);
  for (const WalkError& error : walkErrors)
    diff.errors.push_back({error.path, "cannot read: " + error.message});
  std::set<std::string> all(filesA.begin(), filesA.end());
  all.insert(filesB.begin(), filesB.end());
  const std::set<std::string> inA(filesA.begin(), filesA.end());
  const std::set<std::string> inB(filesB.begin(), filesB.end());

  for (const std::string& rel : all) {
    const std::string pathA = dirA + "/" + rel;
    const std::string pathB = dirB + "/" + rel;
    FileStat stat;
    stat.file = rel;
    if (inA.count(rel) == 0 || inB.count(rel) == 0) {
      Finding finding;
      finding.severity = Severity::kWarning;
      if (inA.count(rel) != 0) {
        finding.file = pathA;
        finding.code = "file-missing";
        finding.message = "file missing in " + dirB;
        stat.total = stat.missing = CountTexts(pathA);
      } else {
        finding.file = pathB;
        finding.code = "file-extra";
        finding.message = "file not in " + dirA;
        stat.extra = CountTexts(pathB);
      }
      diff.findings.push_back(finding);
      diff.files.push_back(stat);
      continue;
    }
    // Both sides are read as one kind, so a translation is compared with its
    // original even when one of them is broken.
    const FileKind kind = GuessKind(pathA);
    const FileReport a = ReadFile(pathA, kind);
    const FileReport b = ReadFile(pathB, kind);
    if (!a.unreadable.empty() || !b.unreadable.empty()) {
      const bool aFails = !a.unreadable.empty();
      diff.errors.push_back(
          {aFails ? pathA : pathB, "cannot read: " + (aFails ? a.unreadable : b.unreadable)});
      diff.fatal = true;
      return diff;
    }
    // A file that does not parse has no items; comparing it would list
    // everything of the other side.
    if (!a.parsed || !b.parsed) {
      const FileReport& broken = a.parsed ? b : a;
      diff.errors.push_back(
          {a.parsed ? pathB : pathA, "cannot compare: " + InOneLine(broken.findings[0])});
      continue;
    }
    std::map<std::string, const Item*> itemsA;
    std::map<std::string, const Item*> itemsB;
    for (const Item& item : a.items) itemsA.emplace(item.name(), &item);
    for (const Item& item : b.items) itemsB.emplace(item.name(), &item);
    for (const Item& item : a.items) {
      auto other = itemsB.find(item.name());
      if (other == itemsB.end()) {
        diff.findings.push_back(Difference(pathA, item, "missing", "missing in " + pathB));
        stat.missing += IsText(item) ? 1u : 0u;
      } else {
        stat.present += IsText(item) ? 1u : 0u;
      }
      stat.total += IsText(item) ? 1u : 0u;
    }
    for (const Item& item : b.items) {
      auto other = itemsA.find(item.name());
      if (other == itemsA.end()) {
        diff.findings.push_back(Difference(pathB, item, "extra", "not in " + pathA));
        stat.extra += IsText(item) ? 1u : 0u;
        continue;
      }
      const std::string differs = ComparePlaceholders(other->second->text, item.text, dirA, dirB);
      if (!differs.empty()) {
        Finding finding = Difference(pathB, item, "placeholders-differ", "");
        finding.severity = Severity::kError;
        finding.message = differs;
        diff.findings.push_back(finding);
      }
    }
    diff.files.push_back(stat);
  }
  for (const FileStat& stat : diff.files) Count(diff.total, stat);
  return diff;
}

}  // namespace oska
