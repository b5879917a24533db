// diff: a translation beside its original.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "answer.h"
#include "cmd_gate.h"
#include "command.h"
#include "compare.h"

namespace oska {

namespace {

using cmd_internal::Gate;
using cmd_internal::kGateHelp;
using cmd_internal::Tally;

// Compares two directories once and shows the resulting report in one of three forms: JSON, a
// table of counts, or the findings with a summary line. The codes to ignore go into the comparison
// itself, so the printing code filters nothing. The findings are tallied before the form is
// chosen, which keeps the exit status the same for all three. Percentages come from
// FileStat::translated() on a scale of 0 to 100, and Percent only rounds them to one decimal:
// 66.67 becomes "66.7%".
std::string Percent(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", value);
  return text;
}

// The completeness table of diff --stat: one row per file, then the total.
void PrintStatTable(const DiffReport& diff) {
  // Starts from "total", the longer of the two fixed labels, so the column fits the heading and
  // the last row even when the report has no files.
  std::size_t width = std::strlen("total");
  for (const FileStat& stat : diff.files) width = std::max(width, stat.file.size());
  // The name column padded to the widest name, the counts formatted apart
  // so that no path is cut.
  auto padded = [width](std::string name) {
    // The test also protects the unsigned subtraction, which would wrap to a huge count for a name
    // longer than the column.
    if (name.size() < width) name.append(width - name.size(), ' ');
    return name;
  };
  char head[160];
  // The field widths must match those in row below, or the headings drift from their numbers. With
  // the leading spaces they add up to 70 characters, well inside the buffer.
  std::snprintf(head, sizeof head, " %7s %7s %9s %8s %7s %7s %7s %10s", "texts", "present",
                "unchanged", "outdated", "missing", "unread", "extra", "translated");
  Line(padded("file") + head);
  auto row = [&padded](const std::string& name, const FileStat& stat) {
    char counts[256];
    // The widths are minimums, so a count of eight digits widens its row and is not cut. Seven
    // counts of 20 digits and the percentage still fit in 256 bytes. The string from Percent is a
    // temporary that lives until snprintf has returned, which is long enough for c_str().
    std::snprintf(counts, sizeof counts, " %7lu %7lu %9lu %8lu %7lu %7lu %7lu %10s", stat.total,
                  stat.present, stat.unchanged, stat.outdated, stat.missing, stat.unread,
                  stat.extra, Percent(stat.translated()).c_str());
    Line(padded(name) + counts);
  };
  for (const FileStat& stat : diff.files) row(stat.file, stat);
  // The name is passed apart from the counts because the total belongs to no file.
  row("total", diff.total);
}

// The line that ends every diff without --stat.
void PrintSummary(const DiffReport& diff, const std::string& dirA, const std::string& dirB) {
  const FileStat& t = diff.total;
  auto n = [](unsigned long count) { return std::to_string(count); };
  // The percentage is taken from translated() and not worked out again from the counts, so this
  // line, the table and the JSON agree.
  Line("total: " + n(t.present) + " of " + n(t.total) + " texts of " + dirA + " present in " +
       dirB + ", " + n(t.translatedTexts) + " translated (" + Percent(t.translated()) + "), " +
       n(t.unchanged) + " unchanged, " + n(t.outdated) + " outdated, " + n(t.missing) +
       " missing, " + n(t.unread) + " in files not compared, " + n(t.extra) + " extra");
}

Json StatJson(const FileStat& stat) {
  Json json = Json::object();
  // The total has no file name and so gets no "file" member; a reader can tell it from the
  // per-file objects by that.
  if (!stat.file.empty()) json["file"] = Text(stat.file);
  json["texts"] = stat.total;
  json["present"] = stat.present;
  json["missing"] = stat.missing;
  json["extra"] = stat.extra;
  // This is the percentage, not rounded as in the text forms; translatedTexts is the number of
  // texts.
  json["translated"] = stat.translated();
  json["translatedTexts"] = stat.translatedTexts;
  json["unchanged"] = stat.unchanged;
  json["outdated"] = stat.outdated;
  json["unread"] = stat.unread;
  return json;
}

class DiffCommand : public Command {
 public:
  const char* name() const override { return "diff"; }
  const char* summary() const override {
    return "  diff [--stat] DIR_A DIR_B  compare a translation with its original: items,\n"
           "                             placeholders and how complete it is\n";
  }
  const char* help() const override {
    // Static so that the pointer returned stays valid; a local string would be gone when the
    // caller reads it.
    static const std::string text =
        std::string(
            "usage: oska diff [--stat] [--since OLD] [--fail-on=error|warning|never]\n"
            "                 [--ignore CODE]... [--format=json] DIR_A DIR_B\n"
            "\n"
            "Compares DIR_A, the original, with DIR_B, its translation, file by file\n"
            "(searched as check searches them): lists the files, messages, groups,\n"
            "parameters and keys present on one side only, and checks every text\n"
            "present on both sides against its original: printf conversions that\n"
            "differ in number, order or type (\"%s\" against \"%d\", a dropped or an\n"
            "added \"%s\"; numbered conversions such as \"%2$d\" are compared by\n"
            "number), numbered conversions with a gap or beyond any argument list\n"
            "(errors); leading and trailing whitespace, line feeds, end punctuation,\n"
            "doubled spaces, URLs and e-mail addresses, markup tags and {0}-style\n"
            "tokens that differ, a translation far longer than its original, and one\n"
            "left equal to its original (warnings; a comment \"oska: same\" right\n"
            "before the element or key says it is equal on purpose). Then a summary\n"
            "line: how many texts of DIR_A are present in DIR_B, translated,\n"
            "unchanged, outdated, missing and in files that cannot be compared, how\n"
            "many are extra, and the percentage really translated. --since OLD, the\n"
            "original as the translation was made from it, reports every text whose\n"
            "original changed since as outdated, with both versions. --stat prints the\n"
            "counts per file and in total, as a table, instead of the lines. Exits\n"
            "with 1 when there is any difference, with 2 when a file cannot be read\n"
            "or compared (its texts count as not translated).\n"
            "\n"
            "  oska diff samples/msg/en_US samples/msg/fr_FR\n"
            "  oska diff --stat samples/msg/en_US samples/msg/de_DE\n"
            "  oska diff --since old/en_US --fail-on=error samples/msg/en_US samples/msg/fr_FR\n") +
        kGateHelp;
    return text.c_str();
  }
  void define(CLI::App& app) override {
    app.add_flag("--stat", stat_, "print the counts per file and in total as a table instead");
    app.add_option("--since", since_,
                   "the original as the translation was made from it: report what changed")
        ->type_name("DIR");
    gate_.define(app);
  }
  bool longRunning() const override { return true; }

  int run(const std::vector<std::string>& args) override {
    if (args.size() != 2) return UsageError("diff", "expected DIR_A DIR_B");
    if (!gate_.read("diff")) return kExitUsage;
    const std::string& dirA = args[0];
    const std::string& dirB = args[1];
    // Filled before the directories are tested, so an answer that ends in an error still names
    // what was compared and has a findings array.
    if (JsonAnswer()) {
      Answer()["a"] = Text(dirA);
      Answer()["b"] = Text(dirB);
      if (!since_.empty()) Answer()["since"] = Text(since_);
      Answer()["findings"] = Json::array();
    }
    // The first argument that is not a directory ends the command before anything is compared. An
    // empty since_ means that --since was not used.
    if (!IsDirectory(dirA)) return Error(dirA, "not a directory");
    if (!IsDirectory(dirB)) return Error(dirB, "not a directory");
    if (!since_.empty() && !IsDirectory(since_)) return Error(since_, "not a directory");

    DiffOptions options;
    options.oldDir = since_;
    // Holds the codes only because gate_.read() ran above; before that call the set is empty.
    options.ignored = gate_.ignored;
    const DiffReport diff = CompareDirectories(dirA, dirB, options);
    // An error does not stop the output: the other files are still counted and printed, and the
    // errors decide the exit status at the end.
    for (const DiffError& error : diff.errors) {
      ErrorAt(error.path, error.line, error.column, error.message);
    }
    Tally tally;
    // The comparison has already dropped the ignored findings and hands over only their number,
    // unlike check, which counts them one by one.
    tally.ignored = diff.ignored;
    // Runs for the table as well, where no finding is printed, since --stat must not change the
    // exit status.
    for (const Finding& finding : diff.findings) tally.count(finding, gate_);
    // JSON comes first, so --stat has no effect on a JSON answer, which carries both the findings
    // and the counts.
    if (JsonAnswer()) {
      for (const Finding& finding : diff.findings) PrintFinding(finding);
      Answer()["files"] = Json::array();
      for (const FileStat& stat : diff.files) Answer()["files"].push_back(StatJson(stat));
      Answer()["total"] = StatJson(diff.total);
      Answer()["summary"] = tally.json(gate_);
    } else if (stat_) {
      PrintStatTable(diff);
    } else {
      for (const Finding& finding : diff.findings) PrintFinding(finding);
      PrintSummary(diff, dirA, dirB);
    }
    // Errors outrank findings. Without errors a single warning gives kExitMiss by default, but
    // kExitOk under --fail-on=error.
    if (!diff.errors.empty()) return kExitUsage;
    return tally.failed ? kExitMiss : kExitOk;
  }

 private:
  bool stat_ = false;
  std::string since_;
  Gate gate_;
};

}  // namespace

std::unique_ptr<Command> NewDiffCommand() { return std::make_unique<DiffCommand>(); }

}  // namespace oska
