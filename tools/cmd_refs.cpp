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
           "                 [--unused] [--verbose] [--format=json] SOURCE...\n"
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
           "reaches (a group list reaches the parameter lists at and below it); with\n"
           "--verbose each call not checked because an argument is not a literal. A\n"
           "summary line ends the report. Exits with 1 when anything undefined or\n"
           "unused is reported.\n"
           "\n"
           "  oska refs --unused --catalogue samples/msg --resources samples/etc/conf/locale \\\n"
           "    --locale samples/platform/conf/locale samples/src\n";
  }
  void define(CLI::App& app) override {
    app.add_option("--catalogue", catalogue_)->allow_extra_args(false);
    app.add_option("--resources", resources_)->allow_extra_args(false);
    app.add_option("--locale", locale_)->allow_extra_args(false);
    app.add_flag("--unused", unused_);
    app.add_flag("--verbose", verbose_);
  }

  int run(const std::vector<std::string>& args) override {
    if (args.empty()) return UsageError("refs", "expected at least one SOURCE");
    Definitions definitions;
    const std::pair<const std::vector<std::string>*, DefinitionKind> kinds[] = {
        {&catalogue_, DefinitionKind::kCatalogue},
        {&resources_, DefinitionKind::kResources},
        {&locale_, DefinitionKind::kLocale}};
    for (const auto& kind : kinds) {
      if (kind.first->empty()) continue;
      std::string file;
      FileReport failed;
      if (!ReadDefinitions(*kind.first, kind.second, definitions, file, failed)) {
        if (!failed.unreadable.empty()) return Error(file, "cannot read: " + failed.unreadable);
        return Error(file, "cannot read its items: " + InOneLine(failed.findings[0]));
      }
    }
    std::vector<SourceFile> sources;
    std::string file;
    std::string why;
    if (!ReadSources(args, sources, file, why)) return Error(file, "cannot read: " + why);

    const RefsReport report = CheckReferences(sources, definitions, unused_);
    if (JsonAnswer()) Answer()["findings"] = Json::array();
    auto print = [](const std::vector<RefFinding>& findings) {
      for (const RefFinding& finding : findings) {
        PrintFinding(ToFinding(finding));
        if (JsonAnswer()) AddRefMembers(finding, Answer()["findings"].back());
      }
    };
    print(report.undefined);
    print(report.unused);
    if (verbose_) print(report.unchecked);
    if (JsonAnswer()) Answer()["summary"] = RefsSummaryJson(report, unused_);
    Line(FormatSummary(report, unused_));
    return report.undefined.empty() && report.unused.empty() ? kExitOk : kExitMiss;
  }

 private:
  std::vector<std::string> catalogue_;
  std::vector<std::string> resources_;
  std::vector<std::string> locale_;
  bool unused_ = false;
  bool verbose_ = false;
};

}  // namespace

std::unique_ptr<Command> NewRefsCommand() { return std::make_unique<RefsCommand>(); }

}  // namespace oska
