// check, diff: what the library would make of files, and of a translation
// beside its original.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "answer.h"
#include "command.h"
#include "compare.h"
#include "marks.h"

namespace oska {

namespace {

// What makes check or diff exit with 1 (--fail-on): errors and warnings
// (the default), errors only, or nothing.
enum class FailOn { kError, kWarning, kNever };

// The options of check and diff beside their own: --fail-on and --ignore.
struct Gate {
  std::string failOn = "warning";
  CLI::Option* failOnOption = nullptr;
  std::vector<std::string> ignore;
  FailOn level = FailOn::kWarning;
  std::set<std::string> ignored;

  void define(CLI::App& app) {
    failOnOption = app.add_option("--fail-on", failOn,
                                  "the least severity that makes the exit status 1 (warning)")
                       ->type_name("error|warning|never");
    app.add_option("--ignore", ignore, "leave out the findings of this code (or codes, a,b)")
        ->allow_extra_args(false)
        ->delimiter(',')
        ->type_name("CODE");
  }

  // False after a usage error.
  bool read(const char* command) {
    if (failOn == "error") {
      level = FailOn::kError;
    } else if (failOn == "warning") {
      level = FailOn::kWarning;
    } else if (failOn == "never") {
      level = FailOn::kNever;
    } else {
      UsageError(command, "--fail-on takes error, warning or never, not \"" + failOn + "\"");
      return false;
    }
    for (const std::string& code : ignore) {
      if (!code.empty()) ignored.insert(code);
    }
    return true;
  }

  bool fails(const Finding& finding) const {
    switch (level) {
      case FailOn::kError:
        return finding.severity == Severity::kError;
      case FailOn::kWarning:
        return finding.severity != Severity::kInfo;
      case FailOn::kNever:
        return false;
    }
    return false;
  }
};

// How many findings of each severity were printed.
struct Tally {
  unsigned long errors = 0;
  unsigned long warnings = 0;
  unsigned long info = 0;
  unsigned long ignored = 0;
  bool failed = false;

  void count(const Finding& finding, const Gate& gate) {
    (finding.severity == Severity::kError     ? errors
     : finding.severity == Severity::kWarning ? warnings
                                              : info)++;
    failed = failed || gate.fails(finding);
  }

  std::string line() const {
    return std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
           std::to_string(warnings) + (warnings == 1 ? " warning, " : " warnings, ") +
           std::to_string(info) + " info, " + std::to_string(ignored) + " ignored";
  }

  Json json(const Gate& gate) const {
    Json json = Json::object();
    json["errors"] = errors;
    json["warnings"] = warnings;
    json["info"] = info;
    json["ignored"] = ignored;
    json["failOn"] = gate.failOn;
    json["failed"] = failed;
    return json;
  }
};

const char kGateHelp[] =
    "\n"
    "--fail-on=error exits with 1 only for errors, --fail-on=never never exits\n"
    "with 1 (the default, warning, exits with 1 for errors and warnings); an\n"
    "unreadable input still exits with 2. --ignore CODE (repeated, or codes\n"
    "separated by commas) leaves out every finding of that code; a comment\n"
    "\"oska: ignore CODE...\" right before an element or key leaves them out for\n"
    "its texts, \"oska: ignore-file CODE...\" for its file (docs/translating.md).\n";

class CheckCommand : public Command {
 public:
  const char* name() const override { return "check"; }
  const char* summary() const override {
    return "  check PATH...              report what the library would ignore, cut, shadow or "
           "misread\n";
  }
  const char* help() const override {
    static const std::string text =
        std::string(
            "usage: oska check [--as message|resource|locale] [--fail-on=error|warning|never]\n"
            "                  [--ignore CODE]... [--format=json] PATH...|-\n"
            "\n"
            "Reports, one line each as FILE:LINE:COLUMN: SEVERITY: ITEM: MESSAGE, what\n"
            "the library would silently ignore, cut, shadow or misread: files that are\n"
            "not well-formed or not valid against their DTD, bytes that are not UTF-8\n"
            "as declared (at their real line and column), an ISO-8859-1 declaration\n"
            "over UTF-8 bytes, elements without a name, names repeated among siblings,\n"
            "keys repeated in a file, text lines over 1023 characters, keys over 255\n"
            "and values over 767 characters, lines without \"=\", bytes of a text file\n"
            "that are not UTF-8, files ending in .XML, locale groups that are not\n"
            "<desc> elements, group names containing \"/\", names and tag paths over\n"
            "256 bytes, messages whose first child is not their text, and printf\n"
            "conversions that printf would misread (an unknown conversion, a lone \"%\"\n"
            "at the end, \"%n\", numbered and unnumbered conversions mixed). A UTF-8\n"
            "byte-order mark at the start of a text file is noted as information. A\n"
            "directory is searched for *.xml, *.properties, *.res and *.txt files.\n"
            "Without --as the kind is guessed: a path not ending in .xml is a text\n"
            "resource file; an XML file with the root element <locale> is a locale\n"
            "file, with <res> or <resources> an XML resource file; else a file below\n"
            "platform/conf/locale/ is a locale file, one below etc/conf/locale/ an XML\n"
            "resource file, and any other a message file. A compiled message file\n"
            "(oska compile) is checked as init opens it, and one beside a message file\n"
            "is reported when init would not use it: stale, made under another code\n"
            "set, or refused. A last line sums up: \"total: N files checked, E errors,\n"
            "W warnings, I info, K ignored\". Exits with 1 when anything but\n"
            "information is reported. \"-\" reads one file from standard input,\n"
            "named <stdin> in the report: XML when it starts with \"<\", else a text\n"
            "resource file, unless --as says otherwise.\n"
            "\n"
            "  oska check samples/faulty\n"
            "  oska check --fail-on=error --ignore name-too-long samples/msg\n"
            "  oska check --as locale - < samples/platform/conf/locale/de_DE/common.xml\n") +
        kGateHelp;
    return text.c_str();
  }
  void define(CLI::App& app) override {
    asOption_ = app.add_option("--as", as_, "read every file as this kind instead of guessing it")
                    ->type_name("message|resource|locale");
    gate_.define(app);
  }
  bool longRunning() const override { return true; }

  int run(const std::vector<std::string>& args) override {
    if (args.empty()) return UsageError("check", "expected at least one PATH");
    const bool forced = asOption_->count() > 0;
    FileKind checked = FileKind::kMessage;
    if (forced && !ParseKindOption(as_, "", checked)) {
      return UsageError("check", "--as takes message, resource or locale, not \"" + as_ + "\"");
    }
    if (!gate_.read("check")) return kExitUsage;

    std::vector<std::string> files;
    std::vector<WalkError> walkErrors;
    StdinCopy input;
    for (const std::string& path : args) {
      if (path == "-") {
        std::string why;
        if (!input.read(why)) return Error(kStdinName, why);
        files.push_back(kStdinName);
      } else if (IsDirectory(path)) {
        std::vector<std::string> found;
        ListFiles(path, found, walkErrors);
        for (const std::string& rel : found) files.push_back(path + "/" + rel);
      } else {
        files.push_back(path);
      }
    }
    if (JsonAnswer()) {
      Answer()["files"] = Json::array();
      for (const std::string& file : files) Answer()["files"].push_back(Text(file));
      Answer()["findings"] = Json::array();
    }

    Tally tally;
    bool unreadable = !walkErrors.empty();
    for (const WalkError& error : walkErrors) Error(error.path, "cannot read: " + error.message);
    for (const std::string& shown : files) {
      // "-": the copy of standard input is read, and <stdin> shown.
      const bool stdinFile = shown == kStdinName && !input.path().empty();
      const std::string& file = stdinFile ? input.path() : shown;
      FileKind kind = FileKind::kMessage;
      if (forced) {
        ParseKindOption(as_, file, kind);
      } else {
        kind = GuessKind(file);
      }
      if (IsCompiledFile(file)) {
        for (const Finding& finding : CompiledFileFindings(file)) {
          if (gate_.ignored.count(finding.code) != 0) {
            ++tally.ignored;
            continue;
          }
          PrintFinding(finding);
          tally.count(finding, gate_);
        }
        continue;
      }
      const FileReport report = ReadFile(file, kind);
      if (!report.unreadable.empty()) {
        Error(shown, "cannot read: " + report.unreadable);
        unreadable = true;
        continue;
      }
      std::vector<Finding> findings = report.findings;
      if (kind == FileKind::kMessage && !stdinFile) {
        for (Finding& finding : CompiledBesideFindings(file)) findings.push_back(finding);
      }
      const FileMarks marks = ReadMarks(file, kind);
      for (Finding& finding : UnknownMarkFindings(file, marks)) findings.push_back(finding);
      for (Finding& finding : findings) {
        if (stdinFile) finding.file = kStdinName;
        if (gate_.ignored.count(finding.code) != 0 || marks.ignores(finding)) {
          ++tally.ignored;
          continue;
        }
        PrintFinding(finding);
        tally.count(finding, gate_);
      }
    }
    if (JsonAnswer()) {
      Answer()["summary"] = tally.json(gate_);
      Answer()["summary"]["files"] = files.size();
    } else {
      Line("total: " + std::to_string(files.size()) + (files.size() == 1 ? " file" : " files") +
           " checked, " + tally.line());
    }
    if (unreadable) return kExitUsage;
    return tally.failed ? kExitMiss : kExitOk;
  }

 private:
  std::string as_;
  CLI::Option* asOption_ = nullptr;
  Gate gate_;
};

std::string Percent(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", value);
  return text;
}

// The completeness table of diff --stat: one row per file, then the total.
void PrintStatTable(const DiffReport& diff) {
  std::size_t width = std::strlen("total");
  for (const FileStat& stat : diff.files) width = std::max(width, stat.file.size());
  // The name column padded to the widest name, the counts formatted apart
  // so that no path is cut.
  auto padded = [width](std::string name) {
    if (name.size() < width) name.append(width - name.size(), ' ');
    return name;
  };
  char head[160];
  std::snprintf(head, sizeof head, " %7s %7s %9s %8s %7s %7s %7s %10s", "texts", "present",
                "unchanged", "outdated", "missing", "unread", "extra", "translated");
  Line(padded("file") + head);
  auto row = [&padded](const std::string& name, const FileStat& stat) {
    char counts[256];
    std::snprintf(counts, sizeof counts, " %7lu %7lu %9lu %8lu %7lu %7lu %7lu %10s", stat.total,
                  stat.present, stat.unchanged, stat.outdated, stat.missing, stat.unread,
                  stat.extra, Percent(stat.translated()).c_str());
    Line(padded(name) + counts);
  };
  for (const FileStat& stat : diff.files) row(stat.file, stat);
  row("total", diff.total);
}

// The line that ends every diff without --stat.
void PrintSummary(const DiffReport& diff, const std::string& dirA, const std::string& dirB) {
  const FileStat& t = diff.total;
  auto n = [](unsigned long count) { return std::to_string(count); };
  Line("total: " + n(t.present) + " of " + n(t.total) + " texts of " + dirA + " present in " +
       dirB + ", " + n(t.translatedTexts) + " translated (" + Percent(t.translated()) + "), " +
       n(t.unchanged) + " unchanged, " + n(t.outdated) + " outdated, " + n(t.missing) +
       " missing, " + n(t.unread) + " in files not compared, " + n(t.extra) + " extra");
}

Json StatJson(const FileStat& stat) {
  Json json = Json::object();
  if (!stat.file.empty()) json["file"] = Text(stat.file);
  json["texts"] = stat.total;
  json["present"] = stat.present;
  json["missing"] = stat.missing;
  json["extra"] = stat.extra;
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
    if (JsonAnswer()) {
      Answer()["a"] = Text(dirA);
      Answer()["b"] = Text(dirB);
      if (!since_.empty()) Answer()["since"] = Text(since_);
      Answer()["findings"] = Json::array();
    }
    if (!IsDirectory(dirA)) return Error(dirA, "not a directory");
    if (!IsDirectory(dirB)) return Error(dirB, "not a directory");
    if (!since_.empty() && !IsDirectory(since_)) return Error(since_, "not a directory");

    DiffOptions options;
    options.oldDir = since_;
    options.ignored = gate_.ignored;
    const DiffReport diff = CompareDirectories(dirA, dirB, options);
    for (const DiffError& error : diff.errors) {
      ErrorAt(error.path, error.line, error.column, error.message);
    }
    Tally tally;
    tally.ignored = diff.ignored;
    for (const Finding& finding : diff.findings) tally.count(finding, gate_);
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
    if (!diff.errors.empty()) return kExitUsage;
    return tally.failed ? kExitMiss : kExitOk;
  }

 private:
  bool stat_ = false;
  std::string since_;
  Gate gate_;
};

}  // namespace

std::unique_ptr<Command> NewCheckCommand() { return std::make_unique<CheckCommand>(); }
std::unique_ptr<Command> NewDiffCommand() { return std::make_unique<DiffCommand>(); }

}  // namespace oska
