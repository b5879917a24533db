// po: a language directory as gettext PO files for translators' tools, and
// back (po.h).
#include <memory>
#include <string>
#include <vector>

#include "answer.h"
#include "command.h"
#include "po.h"

namespace oska {

namespace {

void Report(const std::vector<PoProblem>& problems) {
  for (const PoProblem& p : problems) {
    std::string place = p.file;
    if (p.line > 0) {
      place += ":" + std::to_string(p.line);
      if (p.column > 0) place += ":" + std::to_string(p.column);
    }
    ErrorAt(place, p.line, p.column, p.message);
    // back() is meant to be the entry of the ErrorAt call just above, so nothing may add to
    // "errors" between the two. Its "file" becomes the bare file name, without the line and column
    // that place carries.
    if (JsonAnswer()) Answer()["errors"].back()["file"] = Text(p.file);
  }
}

// Starting from an explicit array makes an empty list come out as [] rather than null, which a
// default Json would give.
Json Paths(const std::vector<std::string>& paths) {
  Json list = Json::array();
  for (const std::string& path : paths) list.push_back(Text(path));
  return list;
}

// The first positional argument picks the direction, and run handles the two in separate branches.
// Each branch fills an options struct, hands the work to ExportPo or ImportPo, then reports the
// errors before the paths and counts.
class PoCommand : public Command {
 public:
  const char* name() const override { return "po"; }
  const char* summary() const override {
    return "  po export ORIGINAL TRANSLATION [--output DIR]\n"
           "  po import PO... TRANSLATION  a translation as gettext PO files, and back\n";
  }
  const char* help() const override {
    return "usage: oska po export [--output DIR] [--since OLD] [--format=json] ORIGINAL\n"
           "                      TRANSLATION\n"
           "       oska po import [--original ORIGINAL] [--format=json] PO... TRANSLATION\n"
           "\n"
           "export writes one PO file per file of ORIGINAL, as DIR/FILE.po (DIR is the\n"
           "current directory by default): for each text msgctxt its tag path and\n"
           "name, key, or group and key, msgid the original's text, msgstr the\n"
           "translation's (empty where TRANSLATION lacks it or left it equal to its\n"
           "original without an \"oska: same\" mark), \"#:\" the original's file and\n"
           "line, \"#, c-format\" where the original has printf conversions, the\n"
           "comments before the text as extracted comments, and \"fuzzy\" where the\n"
           "original changed since OLD (--since; the older text as \"#| msgid\") or\n"
           "where the translation's conversions or line feeds do not match. The\n"
           "header names the language (TRANSLATION's name) and the file, in UTF-8.\n"
           "\n"
           "import writes the translations of the PO files into TRANSLATION's files,\n"
           "changing nothing but the texts (comments, order, attributes, indentation\n"
           "and the encoding declaration stay; each text is encoded in its file's\n"
           "declared encoding). A PO file stands for the file of TRANSLATION its\n"
           "header names (X-Oska-File, else its own name without .po); a text that\n"
           "file lacks is added where it stands in ORIGINAL (--original), and a file\n"
           "TRANSLATION lacks is made from ORIGINAL's. Fuzzy\n"
           "entries and empty msgstrs change nothing. Each file is written beside\n"
           "itself, read back, and renamed over the old one, with its permissions.\n"
           "When a PO file does not parse, names no file or text known there, or a\n"
           "text cannot be written, nothing at all is written and oska exits with 2.\n"
           "\n"
           "  oska po export --output po/fr samples/msg/en_US samples/msg/fr_FR\n"
           "  msgfmt -c --check-format -o /dev/null po/fr/alarm.xml.po\n"
           "  oska po import --original samples/msg/en_US po/fr/*.po samples/msg/fr_FR\n";
  }
  // CLI11 keeps references to the members and fills them while parsing, so this object has to
  // outlive the app's parse. The options are registered for both directions, but run reads output_
  // and since_ only for export and original_ only for import.
  void define(CLI::App& app) override {
    app.add_option("--output", output_, "export: the directory the PO files go to (.)")
        ->type_name("DIR");
    app.add_option("--since", since_,
                   "export: the original as the translation was made from it: its changes "
                   "are fuzzy")
        ->type_name("OLD");
    app.add_option("--original", original_,
                   "import: the original, where the texts the translation lacks are found")
        ->type_name("ORIGINAL");
  }

  int run(const std::vector<std::string>& args) override {
    // empty() is tested first, which makes args[0] valid here and below.
    if (args.empty() || (args[0] != "export" && args[0] != "import")) {
      return UsageError("po", "expected export or import");
    }
    if (args[0] == "export") {
      if (args.size() != 3) return UsageError("po", "export expects ORIGINAL TRANSLATION");
      PoExportOptions options;
      options.original = args[1];
      options.translation = args[2];
      // An --output given as an empty string counts as not given and also means the current
      // directory.
      options.output = output_.empty() ? "." : output_;
      options.since = since_;
      if (!IsDirectory(options.original)) return Error(options.original, "not a directory");
      const PoExportResult result = ExportPo(options);
      // Errors do not end the run here: the paths and counts of the same result still follow, and
      // the exit code then depends on the errors alone.
      Report(result.errors);
      if (JsonAnswer()) {
        Answer()["written"] = Paths(result.written);
        Answer()["texts"] = result.texts;
        Answer()["translated"] = result.translated;
        Answer()["fuzzy"] = result.fuzzy;
      } else {
        for (const std::string& path : result.written) Line(path);
        Line("total: " + std::to_string(result.texts) + " texts in " +
             std::to_string(result.written.size()) + " PO files, " +
             std::to_string(result.translated) + " translated, " + std::to_string(result.fuzzy) +
             " fuzzy");
      }
      return result.errors.empty() ? kExitOk : kExitUsage;
    }
    // Three is the least that leaves one PO file between the word import and the directory, so the
    // range below is never empty.
    if (args.size() < 3) return UsageError("po", "import expects PO... TRANSLATION");
    PoImportOptions options;
    // For import a.po b.po fr the range runs from index 1 up to but not including the last, giving
    // a.po and b.po, and back() gives fr.
    options.poFiles.assign(args.begin() + 1, args.end() - 1);
    options.translation = args.back();
    options.original = original_;
    if (!IsDirectory(options.translation)) return Error(options.translation, "not a directory");
    // The original is optional for import, so an empty string skips the check instead of failing
    // as a directory that does not exist.
    if (!original_.empty() && !IsDirectory(original_)) return Error(original_, "not a directory");
    const PoImportResult result = ImportPo(options);
    Report(result.errors);
    if (JsonAnswer()) {
      Answer()["written"] = Paths(result.written);
      Answer()["changed"] = result.changed;
      Answer()["added"] = result.added;
      Answer()["same"] = result.same;
      Answer()["skipped"] = result.skipped;
    } else {
      for (const std::string& path : result.written) Line(path);
      Line("total: " + std::to_string(result.written.size()) + " files written, " +
           std::to_string(result.changed) + " texts changed, " + std::to_string(result.added) +
           " added, " + std::to_string(result.same) + " as they were, " +
           std::to_string(result.skipped) + " fuzzy or empty");
    }
    return result.errors.empty() ? kExitOk : kExitUsage;
  }

 private:
  // An empty string in these three means the option was not given.
  std::string output_;
  std::string since_;
  std::string original_;
};

}  // namespace

std::unique_ptr<Command> NewPoCommand() { return std::make_unique<PoCommand>(); }

}  // namespace oska
