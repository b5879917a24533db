// check, diff: what the library would make of files, and of a translation
// beside its original.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "answer.h"
#include "command.h"
#include "compare.h"

namespace oska {

namespace {

// What makes check or diff exit with 1: anything but information.
bool Reportable(const Finding& finding) { return finding.severity != Severity::kInfo; }

class CheckCommand : public Command {
 public:
  const char* name() const override { return "check"; }
  const char* summary() const override {
    return "  check PATH...              report what the library would ignore, cut, shadow or "
           "misread\n";
  }
  const char* help() const override {
    return "usage: oska check [--as message|resource|locale] [--format=json] PATH...\n"
           "       oska check [--as message|resource|locale] [--format=json] -\n"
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
           "resource file, and any other a message file. Exits with 1 when anything\n"
           "but information is reported. \"-\" reads one file from standard input,\n"
           "named <stdin> in the report: XML when it starts with \"<\", else a text\n"
           "resource file, unless --as says otherwise.\n"
           "\n"
           "  oska check samples/faulty\n"
           "  oska check --as locale - < samples/platform/conf/locale/de_DE/common.xml\n";
  }
  void define(CLI::App& app) override {
    asOption_ = app.add_option("--as", as_, "read every file as this kind instead of guessing it")
                    ->type_name("message|resource|locale");
  }
  bool longRunning() const override { return true; }

  int run(const std::vector<std::string>& args) override {
    if (args.empty()) return UsageError("check", "expected at least one PATH");
    const bool forced = asOption_->count() > 0;
    FileKind checked = FileKind::kMessage;
    if (forced && !ParseKindOption(as_, "", checked)) {
      return UsageError("check", "--as takes message, resource or locale, not \"" + as_ + "\"");
    }

    std::vector<std::string> files;
    StdinCopy input;
    for (const std::string& path : args) {
      if (path == "-") {
        std::string why;
        if (!input.read(why)) return Error(kStdinName, why);
        files.push_back(kStdinName);
      } else if (IsDirectory(path)) {
        std::vector<std::string> found;
        ListFiles(path, found);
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

    bool reported = false;
    bool unreadable = false;
    for (const std::string& file : files) {
      const bool stdinFile = file == kStdinName && !input.path().empty();
      const std::string& path = stdinFile ? input.path() : file;
      FileKind kind = FileKind::kMessage;
      if (forced) {
        ParseKindOption(as_, path, kind);
      } else {
        kind = GuessKind(path);
      }
      FileReport report = ReadFile(path, kind);
      if (!report.unreadable.empty()) {
        Error(file, "cannot read: " + report.unreadable);
        unreadable = true;
        continue;
      }
      for (Finding& finding : report.findings) {
        if (stdinFile) finding.file = kStdinName;
        PrintFinding(finding);
        reported = reported || Reportable(finding);
      }
    }
    if (unreadable) return kExitUsage;
    return reported ? kExitMiss : kExitOk;
  }

 private:
  std::string as_;
  CLI::Option* asOption_ = nullptr;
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
  char head[128];
  std::snprintf(head, sizeof head, " %7s %7s %7s %7s %10s", "texts", "present", "missing", "extra",
                "translated");
  Line(padded("file") + head);
  auto row = [&padded](const std::string& name, const FileStat& stat) {
    char counts[160];
    std::snprintf(counts, sizeof counts, " %7lu %7lu %7lu %7lu %10s", stat.total, stat.present,
                  stat.missing, stat.extra, Percent(stat.translated()).c_str());
    Line(padded(name) + counts);
  };
  for (const FileStat& stat : diff.files) row(stat.file, stat);
  row("total", diff.total);
}

// The line that ends every diff without --stat.
void PrintSummary(const DiffReport& diff, const std::string& dirA, const std::string& dirB) {
  Line("total: " + std::to_string(diff.total.present) + " of " + std::to_string(diff.total.total) +
       " texts of " + dirA + " present in " + dirB + " (" + Percent(diff.total.translated()) +
       " translated), " + std::to_string(diff.total.missing) + " missing, " +
       std::to_string(diff.total.extra) + " extra");
}

Json StatJson(const FileStat& stat) {
  Json json = Json::object();
  if (!stat.file.empty()) json["file"] = Text(stat.file);
  json["texts"] = stat.total;
  json["present"] = stat.present;
  json["missing"] = stat.missing;
  json["extra"] = stat.extra;
  json["translated"] = stat.translated();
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
    return "usage: oska diff [--stat] [--format=json] DIR_A DIR_B\n"
           "\n"
           "Compares DIR_A, the original, with DIR_B, its translation, file by file\n"
           "(searched as check searches them): lists the files, messages, groups,\n"
           "parameters and keys present on one side only, and every text present on\n"
           "both sides whose printf conversions differ in number, order or type\n"
           "(\"%s\" against \"%d\", a dropped \"%s\"; numbered conversions such as\n"
           "\"%2$d\" are compared by number), then a summary line: how many texts of\n"
           "DIR_A are present in DIR_B, missing and extra, and the percentage\n"
           "translated. --stat prints those counts per file and in total, as a table,\n"
           "instead of the lines. Exits with 1 when there is any difference.\n"
           "\n"
           "  oska diff samples/msg/en_US samples/msg/fr_FR\n"
           "  oska diff --stat samples/msg/en_US samples/msg/de_DE\n";
  }
  void define(CLI::App& app) override {
    app.add_flag("--stat", stat_, "print the counts per file and in total as a table instead");
  }
  bool longRunning() const override { return true; }

  int run(const std::vector<std::string>& args) override {
    if (args.size() != 2) return UsageError("diff", "expected DIR_A DIR_B");
    const std::string& dirA = args[0];
    const std::string& dirB = args[1];
    if (JsonAnswer()) {
      Answer()["a"] = Text(dirA);
      Answer()["b"] = Text(dirB);
      Answer()["findings"] = Json::array();
    }
    if (!IsDirectory(dirA)) return Error(dirA, "not a directory");
    if (!IsDirectory(dirB)) return Error(dirB, "not a directory");

    const DiffReport diff = CompareDirectories(dirA, dirB);
    for (const DiffError& error : diff.errors) Error(error.path, error.message);
    if (diff.fatal) return kExitUsage;
    if (JsonAnswer()) {
      for (const Finding& finding : diff.findings) PrintFinding(finding);
      Answer()["files"] = Json::array();
      for (const FileStat& stat : diff.files) Answer()["files"].push_back(StatJson(stat));
      Answer()["total"] = StatJson(diff.total);
    } else if (stat_) {
      PrintStatTable(diff);
    } else {
      for (const Finding& finding : diff.findings) PrintFinding(finding);
      PrintSummary(diff, dirA, dirB);
    }
    if (!diff.errors.empty()) return kExitUsage;
    return diff.findings.empty() ? kExitOk : kExitMiss;
  }

 private:
  bool stat_ = false;
};

}  // namespace

std::unique_ptr<Command> NewCheckCommand() { return std::make_unique<CheckCommand>(); }
std::unique_ptr<Command> NewDiffCommand() { return std::make_unique<DiffCommand>(); }

}  // namespace oska
