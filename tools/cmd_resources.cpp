// res, locale: lookups in the resource string registry and the locale table.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/oSKAMsg.h"
#include "locale/localelimits.h"
#include "locale/oSKAResMgr.h"
#include "platform/commutil.h"
#include "registry/oSkaResMgr.h"
#include "registry/resline.h"

#include "answer.h"
#include "command.h"

namespace oska {

namespace {

// --root and --lang, which become the environment the library reads.
struct RootAndLanguage {
  std::string root;
  std::string lang;
  // count() on these tells an option not given from one given as an empty string, which the
  // strings cannot. They are null until define has run, so apply must not be called before it.
  CLI::Option* rootOption = nullptr;
  CLI::Option* langOption = nullptr;

  void define(CLI::App& app) {
    rootOption = app.add_option("--root", root, "the installation tree (default: $OSKA_ROOT)")
                     ->type_name("DIR");
    langOption = app.add_option("--lang", lang, "the language (default: $OSKA_LANGUAGE, en_US)")
                     ->type_name("LANG");
  }
  // Writes only the options given on the command line, so the environment's own values stay
  // otherwise; the last argument 1 replaces a value already set. It has to run before anything
  // reads the variables, which includes Language() and the loading of files.
  void apply() const {
    if (rootOption->count() > 0) setenv("OSKA_ROOT", root.c_str(), 1);
    if (langOption->count() > 0) setenv("OSKA_LANGUAGE", lang.c_str(), 1);
  }
};

// Asks the library instead of reading lang, which is empty when --lang was not given. Both
// commands here call it only after apply().
std::string Language() { return oSKAcommon::oSKAMsg::instance()->getLanguage(); }

// The registry's entries after adding `paths`, in its key order: the keys
// the files define, as the registry's own readers give them, each with the
// value the registry hands out for it.
std::vector<std::pair<std::string, std::string>> RegistryEntries(
    const std::vector<std::string>& paths) {
  // The set sorts the keys and drops repeats: files with the keys b, a and then b again give a and
  // b once each.
  std::set<std::string> keys;
  for (const std::string& path : paths) {
    FileKind kind = FileKind::kResourceText;
    ParseKindOption("resource", path, kind);
    for (const Item& item : ReadFile(path, kind).items) {
      if (item.kind == ItemKind::kKey) keys.insert(item.path);
    }
  }
  std::vector<std::pair<std::string, std::string>> entries;
  for (const std::string& key : keys) {
    // The files supply only the keys; the value comes from the registry, so for a key in several
    // files the entry shows what a lookup returns. Keys for which the registry gives null are left
    // out.
    const std::string* value = oSkaGetResString(key);
    if (value != nullptr) entries.emplace_back(key, *value);
  }
  return entries;
}

class ResCommand : public Command {
 public:
  const char* name() const override { return "res"; }
  const char* summary() const override {
    return "  res FILE... [--key KEY | --dump]\n"
           "                             add resource files, print one value or all\n";
  }
  const char* help() const override {
    return "usage: oska res [--root DIR] [--lang LANG] [--format=json|kv] FILE...\n"
           "                [--key KEY | --dump]\n"
           "\n"
           "Adds the resource files to the registry, in order, and prints the value\n"
           "of KEY, or every entry (--dump, the default) in key order. A FILE without\n"
           "\"/\" is looked for in DIR/etc/conf/locale/LANG/; one with \"/\" is a path.\n"
           "--root and --lang default to OSKA_ROOT and OSKA_LANGUAGE (en_US).\n"
           "--format=kv dumps KEY=VALUE lines instead, with \\\\, \\n, \\r, \\t and \\xHH\n"
           "escapes (\"=\" in a key as \\x3D), which printf '%b' reads back.\n"
           "\n"
           "  oska res --root samples --lang de_DE ui.properties ui.xml --key menu.file\n";
  }
  bool takesKv() const override { return true; }
  void define(CLI::App& app) override {
    where_.define(app);
    keyOption_ = app.add_option("--key", key_, "print the value of this key")->type_name("KEY");
    app.add_flag("--dump", dump_, "print every entry in key order (the default)");
  }

  int run(const std::vector<std::string>& args) override {
    // Counts uses of the option instead of testing key_, so --key with an empty string is still a
    // lookup and not a dump.
    const bool byKey = keyOption_->count() > 0;
    if (dump_ && byKey) return UsageError("res", "give --key or --dump, not both");
    const bool kv = AnswerForm() == Form::kKv;
    if (kv && byKey) return UsageError("res", "--format=kv is a form of the dump, not of --key");
    if (args.empty()) return UsageError("res", "expected at least one FILE");
    where_.apply();
    // The members are set before any file is added, so an answer that ends in an error or a miss
    // already has them. "found" and "value" start as a miss and are overwritten once the key is
    // found.
    if (JsonAnswer()) {
      Answer()["root"] = Text(oSKACommonUtils::oSKAgetenv("OSKA_ROOT"));
      Answer()["language"] = Text(Language());
      Answer()["files"] = Json::array();
      if (byKey) {
        Answer()["key"] = Text(key_);
        Answer()["found"] = false;
        Answer()["value"] = nullptr;
      }
    }

    std::vector<std::string> added;
    std::string paths;  // the files added, to name them in a miss
    for (const std::string& file : args) {
      // The first file that fails ends the run with its code, and no value or entry is printed,
      // though the earlier files are already in the registry.
      const int rc = Add(file, added);
      if (rc != kExitOk) return rc;
      paths += (paths.empty() ? "" : ", ") + added.back();
    }

    if (byKey) {
      const std::string* value = oSkaGetResString(key_);
      // Only a null pointer is a miss. A key whose value is an empty string counts as found.
      if (value == nullptr) return Miss(paths, "not found: no key \"" + key_ + "\"");
      if (JsonAnswer()) Answer()["found"] = true;
      if (JsonAnswer()) Answer()["value"] = Text(*value);
      Line(*value);
      return kExitOk;
    }
    // JSON and kv need keys and values as data, so they build the entries from the paths in added;
    // the plain dump below is printed by the registry itself.
    if (JsonAnswer() || kv) {
      if (JsonAnswer()) Answer()["entries"] = Json::array();
      for (const auto& entry : RegistryEntries(added)) {
        if (JsonAnswer()) {
          Answer()["entries"].push_back(
              {{"key", Text(entry.first)}, {"value", Text(entry.second)}});
        } else {
          Line(KvLine(entry.first, entry.second));
        }
      }
      return kExitOk;
    }
    // Flushing first keeps text already buffered ahead of the registry's dump.
    std::fflush(stdout);
    oSkaResMgr::Instance()->PrintResMap();
    std::fflush(stdout);
    return kExitOk;
  }

 private:
  // Adds one file, by name or by path; appends its path to `added`.
  static int Add(const std::string& file, std::vector<std::string>& added) {
    // A bare name such as ui.xml is looked for under the root and language, while ./ui.xml or any
    // other text with a slash is taken as a path as it stands.
    const bool named = file.find('/') == std::string::npos;
    const std::string path = named ? oSKACommonUtils::oSKAgetenv("OSKA_ROOT") + "/" +
                                         registry_internal::kResourceDir + "/" + Language() + "/" +
                                         file
                                   : file;
    std::string why;
    if (!Readable(path, why)) return Error(path, "cannot read the resource file: " + why);
    // Forgets earlier failures, so that those joined below belong to this file alone.
    ClearFailures();
    int result;
    {
      // The inner block ends the capture before Error runs; what the library prints while loading
      // is kept apart from the command's own output.
      CapturedStdout captured;
      // The library gets the bare name and finds the file itself, so path has to name the same
      // file: it is what was checked and what errors show.
      result = named ? oSkaAddResFile(file) : oSkaAddResFileWithAbsolute(file);
    }
    if (result != 1) {
      const std::string said =
          HaveFailures() ? JoinedFailures() : std::string("the registry refused it");
      // An XML file that does not parse: where, rather than the walk's words.
      const std::string cause = registry_internal::isXmlResPath(path)
                                    ? ParseCause(path, FileKind::kResourceXml, said)
                                    : said;
      return Error(path, "not added: " + cause);
    }
    // Reached only on success, which is why run may call added.back() after kExitOk.
    added.push_back(path);
    if (JsonAnswer()) Answer()["files"].push_back(Text(path));
    return kExitOk;
  }

  RootAndLanguage where_;
  std::string key_;
  CLI::Option* keyOption_ = nullptr;
  bool dump_ = false;
};

class LocaleCommand : public Command {
 public:
  const char* name() const override { return "locale"; }
  const char* summary() const override {
    return "  locale FILE GROUP KEY      load a locale file, print one value\n";
  }
  const char* help() const override {
    return "usage: oska locale [--root DIR] [--lang LANG] [--format=json] FILE GROUP KEY\n"
           "\n"
           "Loads the locale file DIR/platform/conf/locale/LANG/FILE and prints the\n"
           "value of KEY in GROUP. --root and --lang default to OSKA_ROOT and\n"
           "OSKA_LANGUAGE (en_US).\n"
           "\n"
           "  oska locale --root samples --lang de_DE common.xml buttons cancel\n";
  }
  void define(CLI::App& app) override { where_.define(app); }

  int run(const std::vector<std::string>& args) override {
    if (args.size() != 3) return UsageError("locale", "expected FILE GROUP KEY");
    where_.apply();
    const std::string& file = args[0];
    const std::string& group = args[1];
    const std::string& key = args[2];
    // Serves the readability check and the messages; the table itself is given just the file name,
    // so this path has to follow the library's own layout.
    const std::string path = oSKACommonUtils::oSKAgetenv("OSKA_ROOT") + "/" +
                             oSKAcommon::locale_internal::kLocaleDir + "/" + Language() + "/" +
                             file;
    if (JsonAnswer()) {
      Answer()["file"] = Text(path);
      Answer()["group"] = Text(group);
      Answer()["key"] = Text(key);
      Answer()["found"] = false;
      Answer()["value"] = nullptr;
    }
    std::string why;
    if (!Readable(path, why)) return Error(path, "cannot read the locale file: " + why);

    ClearFailures();
    oSKAcommon::oSKAResMgr* table = oSKAcommon::oSKAResMgr::instance();
    bool loaded;
    {
      CapturedStdout captured;
      loaded = table->initialize(file);
    }
    if (!loaded) {
      const std::string said =
          HaveFailures() ? JoinedFailures() : std::string("the locale table refused it");
      // ParseCause reads the file again and gives its first error when it does not parse;
      // otherwise the words collected from the library are shown.
      return Error(path, "not loaded: " + ParseCause(path, FileKind::kLocale, said));
    }
    const std::string value = table->getResource(group, key);
    // The table answers "" for a missing group, a missing key and an empty
    // value alike.
    if (value.empty()) {
      return Miss(path, "not found: no value for key \"" + key + "\" in group \"" + group + "\"");
    }
    if (JsonAnswer()) Answer()["found"] = true;
    if (JsonAnswer()) Answer()["value"] = Text(value);
    Line(value);
    return kExitOk;
  }

 private:
  RootAndLanguage where_;
};

}  // namespace

std::unique_ptr<Command> NewResCommand() { return std::make_unique<ResCommand>(); }
std::unique_ptr<Command> NewLocaleCommand() { return std::make_unique<LocaleCommand>(); }

}  // namespace oska
