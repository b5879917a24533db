// check: what the library would make of files.
#include <memory>
#include <string>
#include <vector>

#include "answer.h"
#include "cmd_gate.h"
#include "command.h"
#include "marks.h"

namespace oska {

namespace {

using cmd_internal::Gate;
using cmd_internal::kGateHelp;
using cmd_internal::Tally;

// Turns the arguments into one flat list of file names, walking directories and copying standard
// input, and then judges the files one at a time. Each file is handled as a compiled file,
// reported as unreadable, or read for findings that come from the reader, from a compiled file
// beside it and from its marks. Findings that neither --ignore nor a mark removes are printed and
// counted in one Tally, which feeds the summary and the exit status. define must run before run,
// which reads the option pointer and the gate that define sets up.
class CheckCommand : public Command {
 public:
  const char* name() const override { return "check"; }
  const char* summary() const override {
    return "  check PATH...              report what the library would ignore, cut, shadow or "
           "misread\n";
  }
  const char* help() const override {
    // The string is static because the returned pointer must stay valid after the call; it is
    // built once, on the first request for help.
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
    // count() tells a given option from the empty default, so an --as with an empty value is still
    // handed to ParseKindOption.
    const bool forced = asOption_->count() > 0;
    FileKind checked = FileKind::kMessage;
    // A trial parse with an empty path, so that a bad --as is a usage error before any input is
    // opened. The result is dropped; the loop below parses again with each file's own path.
    if (forced && !ParseKindOption(as_, "", checked)) {
      return UsageError("check", "--as takes message, resource or locale, not \"" + as_ + "\"");
    }
    // read() has already reported the bad option, so only the exit code is left to return.
    if (!gate_.read("check")) return kExitUsage;

    std::vector<std::string> files;
    std::vector<WalkError> walkErrors;
    // Lives outside the argument loop because the file loop further down still opens the copy by
    // input.path().
    StdinCopy input;
    for (const std::string& path : args) {
      if (path == "-") {
        std::string why;
        if (!input.read(why)) return Error(kStdinName, why);
        files.push_back(kStdinName);
      } else if (IsDirectory(path)) {
        std::vector<std::string> found;
        // Directories that cannot be read are gathered in walkErrors instead of ending the walk:
        // the files that were found are still checked, and the exit status shows the failure at
        // the end.
        ListFiles(path, found, walkErrors);
        // The walk gives names relative to the directory, so "msg" and "de/a.xml" become
        // "msg/de/a.xml".
        for (const std::string& rel : found) files.push_back(path + "/" + rel);
      } else {
        files.push_back(path);
      }
    }
    // Both arrays are made before any file is read, so an answer without findings still has an
    // empty list, and files that turn out unreadable are named too.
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
      // Compiled files are told apart before the reader sees them, whatever --as says. They skip
      // the reader, the look for a neighbour and the marks, so only --ignore can drop their
      // findings.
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
      // Only message files have a compiled form. The copy of standard input is left out because a
      // file beside that copy would say nothing about the input.
      if (kind == FileKind::kMessage && !stdinFile) {
        for (Finding& finding : CompiledBesideFindings(file)) findings.push_back(finding);
      }
      const FileMarks marks = ReadMarks(file, kind);
      // Added before the filter below, so findings about unknown marks can be ignored like the
      // others.
      for (Finding& finding : UnknownMarkFindings(file, marks)) findings.push_back(finding);
      for (Finding& finding : findings) {
        // The findings were made from the path of the copy, so the name is changed here, before
        // printing.
        if (stdinFile) finding.file = kStdinName;
        // An ignored finding is counted once, even if both the option and a mark cover it, and
        // never reaches tally.count, so it cannot make the command fail.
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
    // Unreadable input outranks the findings: with one unreadable file and three errors the result
    // is kExitUsage, and --fail-on=never does not change that.
    if (unreadable) return kExitUsage;
    return tally.failed ? kExitMiss : kExitOk;
  }

 private:
  std::string as_;
  // Null until define() has run; the CLI::App owns the option.
  CLI::Option* asOption_ = nullptr;
  Gate gate_;
};

}  // namespace

std::unique_ptr<Command> NewCheckCommand() { return std::make_unique<CheckCommand>(); }

}  // namespace oska
