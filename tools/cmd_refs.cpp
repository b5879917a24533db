// refs: the lookups of C and C++ sources checked against the files that
// define them.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "answer.h"
#include "command.h"
#include "refscmd.h"

namespace oska {

namespace {

// run works in a fixed order: read the definitions, read the sources, compare them, drop the
// excluded items, then print. A file that cannot be read ends it with an error before any finding
// is printed.
class RefsCommand : public Command {
 public:
  const char* name() const override { return "refs"; }
  const char* summary() const override {
    return "  refs [--catalogue|--resources|--locale PATH]... SOURCE...\n"
           "                             list the lookups of C and C++ sources that no file "
           "defines\n";
  }
  const char* help() const override {
    return "usage: oska refs [--catalogue PATH]... [--resources PATH]... [--locale PATH]...\n"
           "                 [--unused [--exclude PATTERN]...] [--verbose] [--format=json]\n"
           "                 SOURCE...\n"
           "\n"
           "Scans C and C++ sources (.c .cc .cpp .cxx .h .hh .hpp; directories at any\n"
           "depth) for the library's lookups whose arguments are literals: getMsg,\n"
           "sgetMsg, wgetMsg, getMsgSeq, getMsgGroups, GetResString, oSkaGetResString,\n"
           "getResource and getResourceW. Comments, strings, raw strings, adjacent\n"
           "literals, prefixes and line continuations are read as the compiler reads\n"
           "them; a macro of the same file made only of string literals stands for\n"
           "them. Reports each reference that no message file (--catalogue), resource\n"
           "file (--resources) or locale file (--locale) defines; with --unused every\n"
           "message, parameter list, resource key and locale key that no reference\n"
           "reaches (a group list reaches the parameter lists at and below it),\n"
           "sorted by file and item with numbers in order (m9, m10, m101, m1000),\n"
           "then a line per file with its count; --exclude PATTERN (a shell pattern,\n"
           "repeatable) leaves out the files (whole path, last component or a folder\n"
           "above) and items (whole name or a group above) that match it. With\n"
           "--verbose each call not checked because an argument is not a literal. A\n"
           "summary line ends the report. Exits with 1 when anything undefined or\n"
           "unused is reported.\n"
           "\n"
           "  oska refs --unused --catalogue samples/msg --resources samples/etc/conf/locale \\\n"
           "    --locale samples/platform/conf/locale samples/src\n";
  }
  void define(CLI::App& app) override {
    // A CLI11 option bound to a vector would by default take the arguments after it as well;
    // allow_extra_args(false) limits each use to one value. So --catalogue a src puts a in
    // catalogue_ and leaves src as a SOURCE, and more paths need the option repeated.
    app.add_option("--catalogue", catalogue_, "message files or directories the lookups use")
        ->allow_extra_args(false)
        ->type_name("PATH");
    app.add_option("--resources", resources_, "resource files or directories")
        ->allow_extra_args(false)
        ->type_name("PATH");
    app.add_option("--locale", locale_, "locale files or directories")
        ->allow_extra_args(false)
        ->type_name("PATH");
    app.add_flag("--unused", unused_, "also list what no reference reaches, with a count per file");
    app.add_option("--exclude", exclude_,
                   "leave the files or items matching this pattern out of the unused list")
        ->allow_extra_args(false)
        ->type_name("PATTERN");
    app.add_flag("--verbose", verbose_, "also list the calls that cannot be checked");
  }
  bool longRunning() const override { return true; }

  int run(const std::vector<std::string>& args) override {
    if (args.empty()) return UsageError("refs", "expected at least one SOURCE");
    Definitions definitions;
    // Pointers to the member vectors keep the paths from being copied, and the order of the rows
    // decides which kind's failure is reported first.
    const std::pair<const std::vector<std::string>*, DefinitionKind> kinds[] = {
        {&catalogue_, DefinitionKind::kCatalogue},
        {&resources_, DefinitionKind::kResources},
        {&locale_, DefinitionKind::kLocale}};
    for (const auto& kind : kinds) {
      // A kind without paths is skipped, so definitions gains nothing from it.
      if (kind.first->empty()) continue;
      std::string file;
      FileReport failed;
      if (!ReadDefinitions(*kind.first, kind.second, definitions, file, failed)) {
        // Two failures are told apart: unreadable holds the reason when a file could not be read;
        // otherwise the first finding is quoted, which relies on a failed read leaving at least
        // one finding.
        if (!failed.unreadable.empty()) return Error(file, "cannot read: " + failed.unreadable);
        return Error(file, "cannot read its items: " + InOneLine(failed.findings[0]));
      }
    }
    std::vector<SourceFile> sources;
    std::string file;
    std::string why;
    if (!ReadSources(args, sources, file, why)) return Error(file, "cannot read: " + why);

    RefsReport report = CheckReferences(sources, definitions, unused_);
    // Has to come before the printing, the counts per file, the summary and the exit code, as all
    // of them use the report it changes. When it leaves no unused item and nothing is undefined,
    // the run ends with kExitOk.
    ExcludeUnused(report, exclude_);
    // Set up front so that an answer without findings holds an empty array instead of lacking the
    // member.
    if (JsonAnswer()) Answer()["findings"] = Json::array();
    auto print = [](const std::vector<RefFinding>& findings) {
      for (const RefFinding& finding : findings) {
        PrintFinding(ToFinding(finding));
        // Extends the entry that PrintFinding is expected to have just added, so the two calls
        // must stay together in this order.
        if (JsonAnswer()) AddRefMembers(finding, Answer()["findings"].back());
      }
    };
    print(report.undefined);
    print(report.unused);
    // Unchecked calls are listed on request and do not count towards the exit code.
    if (verbose_) print(report.unchecked);
    const auto perFile = UnusedPerFile(report);
    for (const auto& count : perFile) {
      Line(count.first + ": " + std::to_string(count.second) + " unused");
    }
    if (JsonAnswer()) {
      // This assignment sets the whole member, so unused_per_file has to be added after it or it
      // would be lost.
      Answer()["summary"] = RefsSummaryJson(report, unused_);
      // With --unused the list is added even when no file has unused items, and is then [].
      if (unused_) {
        Json files = Json::array();
        for (const auto& count : perFile) {
          files.push_back({{"file", Text(count.first)}, {"unused", count.second}});
        }
        Answer()["summary"]["unused_per_file"] = files;
      }
    }
    Line(FormatSummary(report, unused_));
    return report.undefined.empty() && report.unused.empty() ? kExitOk : kExitMiss;
  }

 private:
  std::vector<std::string> catalogue_;
  std::vector<std::string> resources_;
  std::vector<std::string> locale_;
  std::vector<std::string> exclude_;
  bool unused_ = false;
  bool verbose_ = false;
};

}  // namespace

std::unique_ptr<Command> NewRefsCommand() { return std::make_unique<RefsCommand>(); }

}  // namespace oska
