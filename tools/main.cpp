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
    "usage: oska [--trace] COMMAND [ARGS...]\n"
    "       oska --help | --version\n"
    "\n"
    "Looks up and checks message, resource and locale files through the\n"
    "common_client library.\n"
    "\n"
    "commands:\n";

const char kToolHelpTail[] =
    "\n"
    "options:\n"
    "  --format=json  after a command: print the answer as one JSON document\n"
    "  --trace        show the library's traces and diagnostics on standard error\n"
    "  --help         show help (also after a command)\n"
    "  --version      show the version\n"
    "\n"
    "exit status: 0 found or clean, 1 not found or problems reported,\n"
    "2 usage error or unreadable input.\n";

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
};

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
  app.add_flag("--help,-h", help);
  app.add_flag("--version", version);
  app.add_flag("--trace", trace);

  const std::vector<std::unique_ptr<oska::Command>> commands = oska::AllCommands();
  std::vector<Subcommand> subcommands(commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    Subcommand& sub = subcommands[i];
    sub.command = commands[i].get();
    sub.app = app.add_subcommand(sub.command->name());
    sub.app->set_help_flag();
    sub.app->allow_extras();
    sub.app->positionals_at_end(false);
    sub.formatOption = sub.app->add_option("--format", sub.format);
    sub.command->define(*sub.app);
    sub.app->add_flag("--help,-h", sub.help);
    sub.app->add_flag("--trace", sub.trace);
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
    std::fputs(kFormatHelp, stdout);
    return kExitOk;
  }
  oska::Form form;
  if (ChooseForm(*chosen, form) != kExitOk) return kExitUsage;
  oska::StartAnswer(form, name);
  oska::InstallDiagnostics(trace || chosen->trace);
  int rc;
  {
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
