// oska: looks up, dumps, lints and compares message, resource and locale
// files through common_client's public API, so that its answers are the ones
// the platform's processes get.
//
// Answers go to standard output, errors to standard error in one line naming
// the file and the cause. Exit codes: 0 found / clean, 1 not found /
// problems reported, 2 usage error or unreadable input.
//
// This file parses the command line and dispatches; the commands are in
// the cmd_*.cpp files (see command.h), their output in answer.h.
#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "answer.h"
#include "command.h"

#ifndef OSKA_VERSION
#define OSKA_VERSION "unknown"
#endif

namespace {

using oska::kExitOk;
using oska::kExitUsage;
using oska::UsageError;

const char kToolHelpHead[] =
    "usage: oska [--trace] [--quiet] [--color=WHEN] COMMAND [ARGS...]\n"
    "       oska --help | --version\n"
    "\n"
    "Looks up and checks message, resource and locale files through the\n"
    "common_client library.\n"
    "\n"
    "commands:\n";

// After the options, which OptionsHelp() lists.
const char kToolHelpTail[] =
    "\n"
    "--format=json after a command prints the answer as one JSON document;\n"
    "`oska COMMAND --help` lists the options of each command.\n"
    "\n"
    "exit status: 0 found or clean, 1 not found or problems reported,\n"
    "2 usage error or unreadable input.\n";

// The descriptions of the options every command takes.
const char kFormatText[] = "print the answer as text (the default) or as one JSON document";
const char kTraceText[] = "show the library's traces and diagnostics on standard error";
const char kQuietText[] = "print nothing but errors (error findings and error messages)";
const char kColorText[] =
    "severities in colour: auto (on a terminal, unless NO_COLOR is set), always or never";
const char kHelpText[] = "show this help";

// Said after every command's help.
const char kFormatHelp[] =
    "\n"
    "--format=json prints the answer as one JSON document instead (the schema is\n"
    "in docs/json-output.md); the exit status stays the same.\n";

// Text conversions (wide lookups, file names) use the user's locale, or
// UTF-8 when the user's is not UTF-8 (as in a bare "C" environment).
void SetUpLocale() {
  if (std::setlocale(LC_ALL, "") == nullptr || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.UTF-8");
  }
}

// The option a parser message names at its start ("--root: 1 required...").
std::string OptionOf(const std::string& what) {
  const std::size_t colon = what.find(':');
  return colon == std::string::npos ? what : what.substr(0, colon);
}

// The parser's failure in one line: "unknown option X", "X needs a value".
std::string ParseFailure(const CLI::ParseError& error) {
  const std::string what = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    return OptionOf(what) + " needs a value";
  }
  return what;
}

// What every command takes beside its own options. Each valued option takes
// one value, as "--opt VALUE" or "--opt=VALUE"; "--" ends the options.
struct Subcommand {
  oska::Command* command = nullptr;
  CLI::App* app = nullptr;
  std::vector<std::string> args;
  std::string format;
  CLI::Option* formatOption = nullptr;
  bool help = false;
  bool trace = false;
  bool quiet = false;
  std::string color;
  CLI::Option* colorOption = nullptr;
};

// The "options:" part of `oska COMMAND --help`, made from the options the
// parser knows, so that it names every option the command takes (the man
// page and the shell completion are made from it).
std::string OptionsHelp(const CLI::App& app) {
  std::string text = "\noptions:\n";
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_positional()) continue;
    std::string names;
    for (const std::string& name : option->get_lnames()) {
      names += (names.empty() ? "--" : ", --") + name;
    }
    for (const std::string& name : option->get_snames()) names += ", -" + name;
    if (option->get_type_size() != 0) names += " " + option->get_type_name();
    const std::string& description = option->get_description();
    text += "  " + names;
    if (!description.empty()) {
      // The description in a column from 24, its words wrapped at 79.
      std::size_t column = names.size() + 2;
      if (column >= 23) {
        text += "\n";
        column = 0;
      }
      std::size_t start = 0;
      while (start < description.size()) {
        std::size_t end = description.find(' ', start);
        if (end == std::string::npos) end = description.size();
        const std::string word = description.substr(start, end - start);
        if (column > 24 && column + 1 + word.size() > 79) {
          text += "\n";
          column = 0;
        }
        if (column < 24) {
          text += std::string(24 - column, ' ');
          column = 24;
        } else {
          text += " ";
          ++column;
        }
        text += word;
        column += word.size();
        start = end + 1;
      }
    }
    text += "\n";
  }
  return text;
}

// The form --format names, or a usage error.
int ChooseForm(const Subcommand& chosen, oska::Form& form) {
  form = oska::Form::kText;
  if (chosen.formatOption->count() == 0) return kExitOk;
  const std::string& name = chosen.command->name();
  const bool kv = chosen.format == "kv" && chosen.command->takesKv();
  if (chosen.format != "json" && chosen.format != "text" && !kv) {
    return UsageError(name, std::string("--format takes text") +
                                (chosen.command->takesKv() ? ", kv" : "") + " or json, not \"" +
                                chosen.format + "\"");
  }
  if (chosen.format == "json") form = oska::Form::kJson;
  if (kv) form = oska::Form::kKv;
  return kExitOk;
}

int Run(int argc, char** argv) {
  CLI::App app("oska");
  app.set_help_flag();
  app.allow_extras();
  app.require_subcommand(0, 1);
  bool help = false;
  bool version = false;
  bool trace = false;
  bool quiet = false;
  std::string color = "auto";
  app.add_flag("--trace", trace, kTraceText);
  app.add_flag("--quiet,-q", quiet, kQuietText);
  CLI::Option* colorOption =
      app.add_option("--color", color, kColorText)->type_name("auto|always|never");
  app.add_flag("--help,-h", help, "show this help (also after a command: its own)");
  app.add_flag("--version", version, "show the version");

  const std::vector<std::unique_ptr<oska::Command>> commands = oska::AllCommands();
  std::vector<Subcommand> subcommands(commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    Subcommand& sub = subcommands[i];
    sub.command = commands[i].get();
    sub.app = app.add_subcommand(sub.command->name());
    sub.app->set_help_flag();
    sub.app->allow_extras();
    sub.app->positionals_at_end(false);
    sub.formatOption = sub.app->add_option("--format", sub.format, kFormatText)
                           ->type_name(sub.command->takesKv() ? "text|json|kv" : "text|json");
    sub.command->define(*sub.app);
    sub.app->add_flag("--quiet,-q", sub.quiet, kQuietText);
    sub.colorOption =
        sub.app->add_option("--color", sub.color, kColorText)->type_name("auto|always|never");
    sub.app->add_flag("--trace", sub.trace, kTraceText);
    sub.app->add_flag("--help,-h", sub.help, kHelpText);
    sub.app->add_option("args", sub.args);
  }

  // Everything after "--" is a positional argument of the command; the
  // parser sees only what comes before.
  int parsedArgs = argc;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      parsedArgs = i;
      break;
    }
  }
  try {
    app.parse(parsedArgs, argv);
  } catch (const CLI::ParseError& error) {
    for (const Subcommand& sub : subcommands) {
      if (sub.app->parsed()) return UsageError(sub.command->name(), ParseFailure(error));
    }
    return UsageError("", ParseFailure(error));
  }
  if (help) {
    std::fputs(kToolHelpHead, stdout);
    for (const auto& command : commands) std::fputs(command->summary(), stdout);
    std::fputs(OptionsHelp(app).c_str(), stdout);
    std::fputs(kToolHelpTail, stdout);
    return kExitOk;
  }
  if (version) {
    std::printf("oska %s\n", OSKA_VERSION);
    return kExitOk;
  }
  const std::vector<std::string> extras = app.remaining();
  if (!extras.empty()) {
    if (extras[0].compare(0, 1, "-") == 0) return UsageError("", "unknown option " + extras[0]);
    return UsageError("", "unknown command \"" + extras[0] + "\"");
  }
  Subcommand* chosen = nullptr;
  for (Subcommand& sub : subcommands) {
    if (sub.app->parsed()) chosen = &sub;
  }
  if (chosen == nullptr) return UsageError("", "no command given");

  const std::string name = chosen->command->name();
  const std::vector<std::string> unknown = chosen->app->remaining();
  if (!unknown.empty()) return UsageError(name, "unknown option " + unknown[0]);
  for (int i = parsedArgs + 1; i < argc; ++i) chosen->args.push_back(argv[i]);
  if (chosen->help) {
    std::fputs(chosen->command->help(), stdout);
    std::fputs(OptionsHelp(*chosen->app).c_str(), stdout);
    std::fputs(kFormatHelp, stdout);
    return kExitOk;
  }
  oska::Form form;
  if (ChooseForm(*chosen, form) != kExitOk) return kExitUsage;
  // --color after the command wins over one before it; each must be valid.
  bool colorValid = true;
  for (const CLI::Option* given : {colorOption, chosen->colorOption}) {
    if (given->count() == 0) continue;
    const std::string& when = given == colorOption ? color : chosen->color;
    oska::ChooseColor(when, colorValid);
    if (!colorValid) {
      return UsageError(name, "--color takes auto, always or never, not \"" + when + "\"");
    }
  }
  if (chosen->colorOption->count() > 0) color = chosen->color;
  const bool colored = oska::ChooseColor(color, colorValid);
  quiet = quiet || chosen->quiet;
  if (quiet && form != oska::Form::kText) {
    return UsageError(name, "--quiet is for the plain answer, not --format=" + chosen->format);
  }
  oska::StartAnswer(form, name);
  oska::SetStyle(quiet, colored);
  oska::InstallDiagnostics(trace || chosen->trace);
  oska::SetReadHook(oska::NoteFileRead);
  int rc;
  {
    oska::Progress progress(chosen->command->longRunning() ? name : "");
    // In JSON only the document goes to standard output: what the library
    // writes there itself is held (and shown on standard error with --trace).
    std::unique_ptr<oska::CapturedStdout> held;
    if (oska::JsonAnswer()) held = std::make_unique<oska::CapturedStdout>();
    rc = chosen->command->run(chosen->args);
  }
  oska::FinishAnswer();
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  SetUpLocale();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // What was printed stays; the answer is incomplete, so no document.
    std::fflush(stdout);
    std::fputs("oska: out of memory\n", stderr);
    return kExitUsage;
  }
}
