// compile: compiled message files, which init maps instead of parsing the
// XML; and what check says of a compiled file beside a message file.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue/msgcompiled.h"
#include "catalogue/msgload.h"

#include "answer.h"
#include "command.h"

namespace oska {

namespace {

namespace cat = oSKAcommon::catalogue_internal;

// Writes compiled message files and, for the check command, describes those that already exist.
// The command takes each argument through a read test, a guard against replacing the source, and
// the compiler, and goes on to the next argument after a failure. The functions behind it turn the
// outcome of opening a compiled file, alone or beside its XML, into at most one Finding. SameFile
// is the guard: it compares device and inode, so another spelling of the path or a link counts as
// the same file, while an output that does not exist yet does not.
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

class CompileCommand : public Command {
 public:
  const char* name() const override { return "compile"; }
  const char* summary() const override {
    return "  compile [--output OUT] FILE.xml...\n"
           "                             write the compiled form of message files, which init\n"
           "                             maps instead of parsing them\n";
  }
  const char* help() const override {
    return "usage: oska compile [--output OUT] [--format=json] FILE.xml...\n"
           "\n"
           "Writes the compiled form of each message file: the index that init builds\n"
           "from it, as one file that init maps and reads in place instead of parsing\n"
           "the XML. By default it goes beside the message file, with a final .xml\n"
           "replaced by .msgc (else .msgc added), where init uses it while it was\n"
           "compiled from the message file's bytes as they are and under the code set\n"
           "of the loading process; init also loads a compiled file by its own path.\n"
           "--output names the compiled file, for one message file only. The file is\n"
           "written under a new name in the same directory and then renamed over the\n"
           "old one, so a process never reads half of it and one that mapped the old\n"
           "one keeps reading that. The texts are made under the code set of oska's\n"
           "locale (UTF-8 unless the locale says otherwise). Exits with 2 when a file\n"
           "cannot be read, does not parse or cannot be written.\n"
           "\n"
           "  oska compile samples/msg/en_US/*.xml\n"
           "  oska compile --output /tmp/alarm.msgc samples/msg/en_US/alarm.xml\n";
  }
  void define(CLI::App& app) override {
    outputOption_ =
        app.add_option("--output", output_, "the compiled file to write (one FILE only)")
            ->type_name("OUT");
  }

  int run(const std::vector<std::string>& args) override {
    if (args.empty()) return UsageError("compile", "expected at least one FILE.xml");
    // Asks whether the option was given, not whether output_ is empty, so an empty OUT does not
    // quietly fall back to the default path.
    const bool named = outputOption_->count() > 0;
    // With several inputs each result would replace the one before it under the same name.
    if (named && args.size() != 1) {
      return UsageError("compile",
                        "--output takes one message file, not " + std::to_string(args.size()));
    }
    if (JsonAnswer()) Answer()["files"] = Json::array();
    // Keeps the code of the latest failure. A later success does not reset it, so with three files
    // of which only the second fails, the other two are written and the command still reports
    // failure.
    int exit = kExitOk;
    for (const std::string& file : args) {
      // CompiledBesideFindings uses the same function to name the neighbour in its messages, so
      // both speak of the same default path.
      const std::string output = named ? output_ : cat::CompiledPathFor(file);
      std::string why;
      // Tested first so that a file that cannot be opened is reported as such and not as one that
      // failed to compile.
      if (!Readable(file, why)) {
        exit = Error(file, "cannot read the message file: " + why);
        continue;
      }
      // Must come before the compiler runs, since nothing has been written yet at this point.
      if (SameFile(file, output)) {
        exit = Error(file, "the compiled file would replace the message file");
        continue;
      }
      if (!cat::CompileMessageFile(file, output, why)) {
        exit = Error(file, "not compiled: " + why);
        continue;
      }
      // Only files that were written are listed here; a failed one has left the loop body through
      // Error.
      if (JsonAnswer()) {
        Json entry = Json::object();
        entry["file"] = Text(file);
        entry["output"] = Text(output);
        Answer()["files"].push_back(entry);
      } else {
        Line(file + " -> " + output);
      }
    }
    return exit;
  }

 private:
  std::string output_;
  // Null until define() has run; run() relies on it.
  CLI::Option* outputOption_ = nullptr;
};

// Sets no line or column, because these findings concern a compiled file as a whole.
Finding CompiledFinding(const std::string& file, Severity severity, const std::string& code,
                        const std::string& message) {
  Finding finding;
  finding.file = file;
  finding.severity = severity;
  finding.code = code;
  finding.message = message;
  return finding;
}

}  // namespace

// Asks for the magic and ignores the file's ending, so a compiled file under another name is not
// handed to the XML or text reader.
bool IsCompiledFile(const std::string& path) { return cat::StartsWithCompiledMagic(path); }

// Gives exactly one finding: refused, foreign or, when both tests pass, a note. The note has
// severity kInfo, which Gate::fails does not count at any level.
std::vector<Finding> CompiledFileFindings(const std::string& path) {
  cat::CompiledFile file;
  std::string why;
  // Has to succeed before file.codeset is used below; on failure only the reason in why is
  // reported.
  if (cat::OpenCompiled(path, file, why) != cat::Opened::kOpened) {
    return {CompiledFinding(path, Severity::kError, "compiled-refused",
                            "compiled message file that init refuses: " + why)};
  }
  const std::string codeset = cat::ProcessCodeset();
  // The answer depends on the locale of the running process, so the same file can be a note in one
  // environment and a warning in another. It is a warning and not an error because the file did
  // open.
  if (file.codeset != codeset) {
    return {CompiledFinding(path, Severity::kWarning, "compiled-foreign",
                            "compiled under code set " + file.codeset +
                                ": a process under another one (here " + codeset + ") refuses it")};
  }
  return {CompiledFinding(path, Severity::kInfo, "compiled",
                          "compiled message file, code set " + file.codeset)};
}

std::vector<Finding> CompiledBesideFindings(const std::string& xmlPath) {
  std::string bytes;
  // No finding here: check calls this only after its own reader has read the file, and reports an
  // unreadable one itself.
  if (!cat::ReadWholeFile(xmlPath, bytes)) return {};
  cat::CompiledFile file;
  std::string why;
  const std::string compiled = cat::CompiledPathFor(xmlPath);
  // The hash covers the XML's bytes as they are now, so an edit that changes no message, such as
  // one in a comment, also gives a different hash to compare.
  switch (cat::LookBeside(xmlPath, cat::HashOfBytes(bytes), file, why)) {
    // Having no compiled file is normal, and a current one needs no action, so both stay silent.
    case cat::Beside::kNone:
    case cat::Beside::kCurrent:
      return {};
    // Stale and foreign files are warnings, while a refused one is an error. With --fail-on=error
    // only the refused one makes check exit with kExitMiss.
    case cat::Beside::kStale:
      return {CompiledFinding(xmlPath, Severity::kWarning, "compiled-stale",
                              "the compiled file " + compiled + " is stale (" + why +
                                  "): init parses the XML; run oska compile")};
    case cat::Beside::kForeign:
      return {CompiledFinding(xmlPath, Severity::kWarning, "compiled-foreign",
                              "the compiled file " + compiled + " is not used here: " + why)};
    // Leaves the switch instead of returning, so the error after it also covers a value that no
    // case names and the function returns on every path.
    case cat::Beside::kRefused:
      break;
  }
  return {CompiledFinding(
      xmlPath, Severity::kError, "compiled-refused",
      "the compiled file " + compiled + " is refused (" + why + "): init parses the XML")};
}

std::unique_ptr<Command> NewCompileCommand() { return std::make_unique<CompileCommand>(); }

}  // namespace oska
