/*
 * Pairs the files of two directories by relative path and their items by name, and turns the
 * differences into findings, errors and counts. CompareDirectories goes through the sorted union
 * of both file lists: a file on one side gives a single finding, a pair with an unusable side an
 * error, and otherwise items are matched in both directions and shared texts go to
 * CheckTranslation. Findings pass through Sink, which drops and tallies the ignored ones; the
 * counts in FileStat do not depend on that. ComparePlaceholders works on two texts alone.
 */
#include "compare.h"

#include <map>

#include "formats.h"
#include "marks.h"
#include "transcheck.h"

namespace oska {

namespace {

bool IsText(const Item& item) { return item.kind != ItemKind::kGroup; }

Finding Difference(const std::string& file, const Item& item, const char* code,
                   const std::string& message) {
  Finding finding;
  finding.file = file;
  finding.line = item.line;
  finding.column = item.column;
  finding.severity = Severity::kWarning;
  finding.code = code;
  finding.item = item.path;
  finding.message = ItemKindName(item.kind) + (" " + message);
  return finding;
}

// Leaves `total.file` alone, so the sum has no file name. A counter added to FileStat needs a line
// here, or it stays 0 in the total.
void Count(FileStat& total, const FileStat& file) {
  total.total += file.total;
  total.present += file.present;
  total.translatedTexts += file.translatedTexts;
  total.unchanged += file.unchanged;
  total.outdated += file.outdated;
  total.missing += file.missing;
  total.unread += file.unread;
  total.extra += file.extra;
}

unsigned long CountTexts(const FileReport& report) {
  unsigned long texts = 0;
  for (const Item& item : report.items) texts += IsText(item) ? 1u : 0u;
  return texts;
}

// The error that keeps a file from being compared, placed where it is.
DiffError Unusable(const std::string& path, const FileReport& report) {
  if (!report.unreadable.empty()) return {path, "cannot read: " + report.unreadable, 0, 0};
  // Without `unreadable` the first finding is taken as the cause, so such a report must hold at
  // least one: front() of an empty vector is undefined.
  const Finding& cause = report.findings.front();
  return {path, "cannot compare: " + InOneLine(cause), cause.line, cause.column};
}

// Collects the findings of one file pair, leaving out what is turned off.
class Sink {
 public:
  Sink(const DiffOptions& options, DiffReport& diff) : options_(options), diff_(diff) {}

  // `marks` are the marks that hold for the finding's text, or null.
  void add(Finding finding, const FileMarks& file, const TextMarks* marks = nullptr) {
    // One of the three is enough: the run's options, the file's marks or the text's marks. A
    // finding that several of them match still counts once in `ignored`.
    if (options_.ignored.count(finding.code) != 0 || file.ignores(finding) ||
        (marks != nullptr && marks->ignored.count(finding.code) != 0)) {
      ++diff_.ignored;
      return;
    }
    diff_.findings.push_back(std::move(finding));
  }

 private:
  const DiffOptions& options_;
  DiffReport& diff_;
};

void AddUnknownMarks(const std::string& path, const FileMarks& marks, Sink& sink) {
  for (const Finding& finding : UnknownMarkFindings(path, marks)) sink.add(finding, marks);
}

}  // namespace

// A file of B alone has a total of 0 and so gives 100. A file of B that does not parse gives 0
// when A has texts, as they are in `total` but not in `translatedTexts`.
double FileStat::translated() const {
  return total == 0 ? 100.0
                    : 100.0 * static_cast<double>(translatedTexts) / static_cast<double>(total);
}

std::string ComparePlaceholders(const std::string& a, const std::string& b,
                                const std::string& labelA, const std::string& labelB) {
  // A conversion added to a text without any is read too: printf takes an
  // argument the program never passes.
  if (a.find('%') == std::string::npos && b.find('%') == std::string::npos) return std::string();
  const FormatScan scanA = ScanFormat(a);
  const FormatScan scanB = ScanFormat(b);
  // A date format's conversions may be reordered freely.
  if (scanA.dateFormat) return std::string();
  // Types are compared in the order of the arguments, not of the text: "%2$s %1$d" and "%d %s"
  // both give int, char* and match, as do "%d" and "%x", which both read an int.
  if (ArgumentTypes(scanA) == ArgumentTypes(scanB)) return std::string();
  return "placeholders differ: " + labelA + " has \"" + ConversionList(scanA) + "\", " + labelB +
         " has \"" + ConversionList(scanB) + "\"";
}

DiffReport CompareDirectories(const std::string& dirA, const std::string& dirB,
                              const DiffOptions& options) {
  DiffReport diff;
  Sink sink(options, diff);
  std::vector<std::string> filesA;
  std::vector<std::string> filesB;
  std::vector<WalkError> walkErrors;
  ListFiles(dirA, filesA, walkErrors);
  ListFiles(dirB, filesB, walkErrors);
  for (const WalkError& error : walkErrors)
    diff.errors.push_back({error.path, "cannot read: " + error.message, 0, 0});
  std::set<std::string> all(filesA.begin(), filesA.end());
  all.insert(filesB.begin(), filesB.end());
  const std::set<std::string> inA(filesA.begin(), filesA.end());
  const std::set<std::string> inB(filesB.begin(), filesB.end());

  for (const std::string& rel : all) {
    const std::string pathA = dirA + "/" + rel;
    const std::string pathB = dirB + "/" + rel;
    FileStat stat;
    stat.file = rel;
    // Both sides are read as one kind, so a translation is compared with its
    // original even when one of them is broken.
    const FileKind kind = GuessKind(inA.count(rel) != 0 ? pathA : pathB);
    if (inA.count(rel) == 0 || inB.count(rel) == 0) {
      Finding finding;
      finding.severity = Severity::kWarning;
      if (inA.count(rel) != 0) {
        finding.file = pathA;
        finding.code = "file-missing";
        finding.message = "file missing in " + dirB;
        // One finding stands for the whole file, while the counts take in its texts: 12 texts in A
        // give total 12 and missing 12, so 0 percent.
        stat.total = stat.missing = CountTexts(ReadFile(pathA, kind));
        sink.add(finding, ReadMarks(pathA, kind));
      } else {
        finding.file = pathB;
        finding.code = "file-extra";
        finding.message = "file not in " + dirA;
        stat.extra = CountTexts(ReadFile(pathB, kind));
        sink.add(finding, ReadMarks(pathB, kind));
      }
      diff.files.push_back(stat);
      continue;
    }
    const FileReport a = ReadFile(pathA, kind);
    const FileReport b = ReadFile(pathB, kind);
    // A file of either side that cannot be read, or that does not parse,
    // has no items; comparing it would list everything of the other side.
    // Its original's texts count as not translated.
    if (!a.unreadable.empty() || !a.parsed) {
      // A is tested first, so when both sides are unusable only its error is listed. The stat goes
      // in with zero counts.
      diff.errors.push_back(Unusable(pathA, a));
      diff.files.push_back(stat);
      continue;
    }
    if (!b.unreadable.empty() || !b.parsed) {
      diff.errors.push_back(Unusable(pathB, b));
      // These texts lower the overall percentage: 40 of 40 translated in one file and 10 unread
      // here make 80.
      stat.total = stat.unread = CountTexts(a);
      diff.files.push_back(stat);
      continue;
    }
    const FileMarks marksA = ReadMarks(pathA, kind);
    const FileMarks marksB = ReadMarks(pathB, kind);
    AddUnknownMarks(pathA, marksA, sink);
    AddUnknownMarks(pathB, marksB, sink);
    // The texts of the older original, where one is given and has the file.
    std::map<std::string, std::string> oldTexts;
    std::string pathOld;
    if (!options.oldDir.empty()) {
      pathOld = options.oldDir + "/" + rel;
      const FileReport old = ReadFile(pathOld, kind);
      for (const Item& item : old.items) oldTexts.emplace(item.name(), item.text);
    }

    std::map<std::string, const Item*> itemsA;
    std::map<std::string, const Item*> itemsB;
    // emplace keeps the first item of a repeated name, and the other side is compared with that
    // one. The pointers lead into `a.items` and `b.items`, which must not change while the maps
    // are in use.
    for (const Item& item : a.items) itemsA.emplace(item.name(), &item);
    for (const Item& item : b.items) itemsB.emplace(item.name(), &item);
    for (const Item& item : a.items) {
      if (itemsB.count(item.name()) == 0) {
        const TextMarks marks = marksA.at(item.line, item.column);
        sink.add(Difference(pathA, item, "missing", "missing in " + pathB), marksA, &marks);
        stat.missing += IsText(item) ? 1u : 0u;
      }
      stat.total += IsText(item) ? 1u : 0u;
    }
    for (const Item& item : b.items) {
      auto other = itemsA.find(item.name());
      if (other == itemsA.end()) {
        sink.add(Difference(pathB, item, "extra", "not in " + pathA), marksB);
        stat.extra += IsText(item) ? 1u : 0u;
        continue;
      }
      if (!IsText(item)) continue;
      const Item& original = *other->second;
      // The marks of both sides hold: an original marks what no language
      // translates, a translation what its own language keeps.
      TextMarks marks = marksA.at(original.line, original.column);
      const TextMarks own = marksB.at(item.line, item.column);
      marks.same = marks.same || own.same;
      marks.ignored.insert(own.ignored.begin(), own.ignored.end());

      ++stat.present;
      const bool unchanged =
          item.text == original.text && !marks.same && NeedsTranslation(original.text);
      auto old = oldTexts.find(item.name());
      // An unchanged text is not counted as outdated too, so a shared text raises just one of the
      // three counters below. A name the older original lacks has nothing to compare with and is
      // not outdated.
      const bool outdated = !unchanged && old != oldTexts.end() && old->second != original.text;
      if (unchanged) {
        ++stat.unchanged;
      } else if (outdated) {
        ++stat.outdated;
        Finding finding =
            Difference(pathB, item, "outdated",
                       "outdated: its original changed since " + options.oldDir + ": was \"" +
                           old->second + "\", now \"" + original.text + "\"");
        finding.details = {{"was", old->second}, {"now", original.text}};
        sink.add(finding, marksB, &marks);
      } else {
        ++stat.translatedTexts;
      }
      for (const TranslationProblem& problem :
           CheckTranslation(original.text, item.text, dirA, dirB, marks.same)) {
        Finding finding = Difference(pathB, item, problem.code, "");
        finding.severity = problem.severity;
        // The placeholder message goes out as it is, without the item kind before it. The
        // std::string makes == compare characters, not addresses.
        finding.message = problem.code == std::string("placeholders-differ")
                              ? problem.message
                              : ItemKindName(item.kind) + (" " + problem.message);
        sink.add(finding, marksB, &marks);
      }
    }
    diff.files.push_back(stat);
  }
  // The early exits from the loop push their stat first, so the sum covers those files too.
  for (const FileStat& stat : diff.files) Count(diff.total, stat);
  return diff;
}

}  // namespace oska
