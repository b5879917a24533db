// oska: looks up, dumps, lints and compares message, resource and locale
// files through common_client's public API, so that its answers are the ones
// the platform's processes get.
//
// Answers go to standard output, errors to standard error in one line naming
// the file and the cause. Exit codes: 0 found / clean, 1 not found /
// problems reported, 2 usage error or unreadable input.
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "catalogue/msgcodes.h"
#include "catalogue/msglimits.h"
#include "catalogue/oSKAMsg.h"
#include "locale/localelimits.h"
#include "locale/oSKAResMgr.h"
#include "platform/TraceClient.h"
#include "platform/commutil.h"
#include "platform/oskataskmgr.h"
#include "registry/oSkaResMgr.h"
#include "registry/resline.h"

#include "compare.h"
#include "jsonout.h"
#include "lint.h"
#include "refscmd.h"

#ifndef OSKA_VERSION
// Used when the build defines no version. A definition from outside has to be a string literal
// too, since main prints it with "%s".
#define OSKA_VERSION "unknown"
#endif

namespace {

constexpr int kExitOk = 0;
constexpr int kExitMiss = 1;
constexpr int kExitUsage = 2;

using oSKAcommon::kMaxArgBytes;
using oSKAcommon::kMaxWideChars;

const char kToolHelp[] =
    "usage: oska [--trace] COMMAND [ARGS...]\n"
    "       oska --help | --version\n"
    "\n"
    "Looks up and checks message, resource and locale files through the\n"
    "common_client library.\n"
    "\n"
    "commands:\n"
    "  get FILE TAGPATH NAME      print one message text\n"
    "  params FILE TAGPATH        print the parameters under a node\n"
    "  groups FILE TAGPATH        print the groups under a node\n"
    "  res FILE... [--key KEY | --dump]\n"
    "                             add resource files, print one value or all\n"
    "  locale FILE GROUP KEY      load a locale file, print one value\n"
    "  check PATH...              report what the library would ignore, cut, shadow or misread\n"
    "  diff [--stat] DIR_A DIR_B  compare a translation with its original: items,\n"
    "                             placeholders and how complete it is\n"
    "  refs [--catalogue|--resources|--locale PATH]... SOURCE...\n"
    "                             list the lookups of C and C++ sources that no file defines\n"
    "\n"
    "options:\n"
    "  --format=json  after a command: print the answer as one JSON document\n"
    "  --trace        show the library's traces and diagnostics on standard error\n"
    "  --help         show help (also after a command)\n"
    "  --version      show the version\n"
    "\n"
    "exit status: 0 found or clean, 1 not found or problems reported,\n"
    "2 usage error or unreadable input.\n";

// Keyed by the same names as Commands(). main reads it with at(), which throws for a name without
// an entry, so a new command needs an entry in both tables.
const std::map<std::string, std::string> kCommandHelp = {
    {"get",
     "usage: oska get [--wide] [--format=json] FILE TAGPATH NAME\n"
     "\n"
     "Loads the message file FILE as the module named by the first segment of\n"
     "TAGPATH and prints the text of the message NAME under the node TAGPATH\n"
     "designates. --wide looks it up through the wide interface and prints its\n"
     "UTF-8 form. A missing message exits with 1 and the catalogue's status.\n"
     "\n"
     "  oska get samples/msg/en_US/alarm.xml alarm/link down\n"},
    {"params",
     "usage: oska params [--format=json] FILE TAGPATH\n"
     "\n"
     "Prints the <param> children of the node TAGPATH designates, one\n"
     "name=value line each, in document order.\n"
     "\n"
     "  oska params samples/msg/en_US/alarm.xml alarm/link\n"},
    {"groups",
     "usage: oska groups [--format=json] FILE TAGPATH\n"
     "\n"
     "Prints the names of the named children of the node TAGPATH designates\n"
     "that are not <param> elements, one per line, in document order.\n"
     "\n"
     "  oska groups samples/msg/en_US/alarm.xml alarm\n"},
    {"res",
     "usage: oska res [--root DIR] [--lang LANG] [--format=json|kv] FILE...\n"
     "                [--key KEY | --dump]\n"
     "\n"
     "Adds the resource files to the registry, in order, and prints the value\n"
     "of KEY, or every entry (--dump, the default) in key order. A FILE without\n"
     "\"/\" is looked for in DIR/etc/conf/locale/LANG/; one with \"/\" is a path.\n"
     "--root and --lang default to OSKA_ROOT and OSKA_LANGUAGE (en_US).\n"
     "--format=kv dumps KEY=VALUE lines instead, with \\\\, \\n, \\r, \\t and \\xHH\n"
     "escapes (\"=\" in a key as \\x3D), which printf '%b' reads back.\n"
     "\n"
     "  oska res --root samples --lang de_DE ui.properties ui.xml --key menu.file\n"},
    {"locale",
     "usage: oska locale [--root DIR] [--lang LANG] [--format=json] FILE GROUP KEY\n"
     "\n"
     "Loads the locale file DIR/platform/conf/locale/LANG/FILE and prints the\n"
     "value of KEY in GROUP. --root and --lang default to OSKA_ROOT and\n"
     "OSKA_LANGUAGE (en_US).\n"
     "\n"
     "  oska locale --root samples --lang de_DE common.xml buttons cancel\n"},
    {"check",
     "usage: oska check [--as message|resource|locale] [--format=json] PATH...\n"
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
     "but information is reported.\n"
     "\n"
     "  oska check samples/faulty\n"},
    {"diff",
     "usage: oska diff [--stat] [--format=json] DIR_A DIR_B\n"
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
     "  oska diff --stat samples/msg/en_US samples/msg/de_DE\n"},
    {"refs",
     "usage: oska refs [--catalogue PATH]... [--resources PATH]... [--locale PATH]...\n"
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
     "    --locale samples/platform/conf/locale samples/src\n"},
};

// Said after every command's help.
const char kFormatHelp[] =
    "\n"
    "--format=json prints the answer as one JSON document instead (the schema is\n"
    "in docs/json-output.md); the exit status stays the same.\n";

// ---------------------------------------------------------------------------
// Command line.

struct Options {
  // In command line order. main appends what follows "--" after the arguments the parser
  // collected.
  std::vector<std::string> positional;
  // Holds an option only if it was given, so a command tells "not given" from "given with an empty
  // value" by find() alone.
  std::map<std::string, std::string> values;              // --root, --lang, --key, --as
  std::set<std::string> flags;                            // --wide, --dump, --stat, --help, --trace
  std::map<std::string, std::vector<std::string>> lists;  // options given many times
};

// ---------------------------------------------------------------------------
// The answer as one JSON document (--format=json): each command fills in its
// members, findings and errors are added where they are printed, and main
// prints the document once the command has run.

struct JsonAnswer {
  // Set by main from --format just before the command runs. Errors in the command line itself come
  // earlier and are therefore plain text.
  bool on = false;
  bool usage = false;  // a usage error: no document
  oska::Json document = oska::Json::object();
};

// Shared by the whole tool: the commands and the error helpers write into it while a command runs,
// and main prints it once afterwards. Since the commands return only an exit code, this is the one
// way their data reaches the document.
JsonAnswer g_json;

bool Json() { return g_json.on; }

// Gives the document even when JSON is off, so callers test Json() first to avoid filling in what
// will not be printed.
oska::Json& Answer() { return g_json.document; }

// One line of the plain answer; in JSON the document carries it.
void Line(const std::string& text) {
  if (!Json()) std::printf("%s\n", text.c_str());
}

// The "errors" array is created with the first error, so an answer without errors has no such
// member at all.
void NoteError(const std::string& file, const std::string& text) {
  if (!Json()) return;
  if (!Answer().contains("errors")) Answer()["errors"] = oska::Json::array();
  Answer()["errors"].push_back({{"file", oska::Text(file)}, {"message", oska::Text(text)}});
}

// With the command "get" this prints "oska: get: expected FILE TAGPATH NAME (see oska get
// --help)". With an empty command the name and its colon drop out on both sides: "oska: no command
// given (see oska --help)".
int UsageError(const std::string& command, const std::string& text) {
  g_json.usage = true;
  std::fprintf(stderr, "oska: %s%s%s (see oska %s--help)\n", command.c_str(),
               command.empty() ? "" : ": ", text.c_str(),
               command.empty() ? "" : (command + " ").c_str());
  return kExitUsage;
}

// Goes to standard error in JSON mode as well, besides being noted in the document. The exit code
// is returned so that a command can leave with "return Error(...)"; check and diff drop it where
// they go on to the next file.
int Error(const std::string& file, const std::string& text) {
  NoteError(file, text);
  std::fprintf(stderr, "oska: %s: %s\n", file.c_str(), text.c_str());
  return kExitUsage;
}

// The same two outputs as Error(), but with exit code 1: the input was readable and simply has no
// answer. A miss therefore appears under "errors" in the document too.
int Miss(const std::string& file, const std::string& text) {
  NoteError(file, text);
  std::fprintf(stderr, "oska: %s: %s\n", file.c_str(), text.c_str());
  return kExitMiss;
}

// ---------------------------------------------------------------------------
// The library's diagnostics: shown with --trace, kept to explain a failure.

struct Diagnostics {
  bool show = false;
  // Grows for as long as the tool runs. Whoever wants to explain one load has to clear it just
  // before that load, as CmdRes and CmdLocale do; otherwise joined() would also quote what earlier
  // loads said.
  std::vector<std::string> failures;  // level 5 traces and registry output

  std::string joined() const {
    std::string text;
    for (const std::string& f : failures) text += (text.empty() ? "" : "; ") + f;
    return text;
  }
};

Diagnostics g_diagnostics;

// Takes off every line end at the end of the text, so "a\r\n" and "a\n\n" both become "a". Line
// breaks inside the text stay.
std::string Chomp(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Has to run before the command makes its first library call, or the reason for an early failure
// would be lost. Both sinks read g_diagnostics directly and capture nothing, so they stay valid
// for the rest of the process.
void InstallSinks(bool show) {
  g_diagnostics.show = show;
  oSKAcommon::TraceClient* trace = oSKAcommon::TraceClient::Instance();
  // Failures stay enabled so their texts can explain an error; nothing is
  // shown unless --trace.
  trace->setMinLevel(show ? oSKAcommon::TRACE_LEVEL_DEBUG : oSKAcommon::TRACE_LEVEL_ERROR);
  trace->setSink([](int level, int /*selector*/, const std::string& text) {
    if (g_diagnostics.show) std::fprintf(stderr, "trace %d: %s\n", level, text.c_str());
    // Tested again here because --trace lowers the minimum level: debug traces are then shown, but
    // must not be quoted as the cause of a failure.
    if (level >= oSKAcommon::TRACE_LEVEL_ERROR) g_diagnostics.failures.push_back(text);
  });
  oSkaSetOutputSink([](const std::string& text, int /*a*/, int /*b*/) {
    if (g_diagnostics.show) std::fprintf(stderr, "registry: %s\n", Chomp(text).c_str());
    // Registry output comes without a level, so each text is kept as a possible cause.
    g_diagnostics.failures.push_back(Chomp(text));
  });
}

// Asked before a file is handed to the library, to obtain the system's own reason, such as a
// missing file or a denied permission. `why` is set only when the result is false.
bool Readable(const std::string& path, std::string& why) {
  if (access(path.c_str(), R_OK) != 0) {
    why = std::strerror(errno);
    return false;
  }
  // A directory passes the access() test when it is readable, so it needs a test of its own.
  if (oska::IsDirectory(path)) {
    why = "is a directory";
    return false;
  }
  return true;
}

// A parse failure as "line L, column C: not well-formed: ...".
std::string Describe(const oska::Finding& finding) { return oska::InOneLine(finding); }

// Holds, while alive, what the library writes to standard output (the
// catalogue's line on a file that fails to load), so that the tool's own
// standard output carries answers only. With --trace the text is shown on
// standard error.
class CapturedStdout {
 public:
  CapturedStdout() {
    // Whatever is still buffered belongs to the real standard output. Without these two flushes it
    // would be written later, into the temporary file.
    std::cout.flush();
    std::fflush(stdout);
    file_ = std::tmpfile();
    // If the temporary file or the duplicate cannot be had, saved_ stays -1: nothing is
    // redirected, and the destructor has nothing to restore. The command still runs, only without
    // the capture.
    saved_ = file_ != nullptr ? dup(STDOUT_FILENO) : -1;
    if (saved_ >= 0 && dup2(fileno(file_), STDOUT_FILENO) < 0) {
      close(saved_);
      saved_ = -1;
    }
  }
  ~CapturedStdout() {
    if (saved_ >= 0) {
      // The library's text may still sit in the buffers. It has to reach the temporary file before
      // the descriptor is put back, or it would turn up among the answers.
      std::cout.flush();
      std::fflush(stdout);
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
      if (g_diagnostics.show) {
        // Descriptor 1 and file_ shared one file offset, which the captured output has moved to
        // its end; reading has to start again from the beginning.
        std::rewind(file_);
        // A captured line longer than the buffer is read in pieces, each shown as a line of its
        // own.
        char line[4096];
        while (std::fgets(line, sizeof line, file_) != nullptr) {
          const std::string text = Chomp(line);
          if (!text.empty()) std::fprintf(stderr, "stdout: %s\n", text.c_str());
        }
      }
    }
    // Closing a file made by tmpfile() also removes it.
    if (file_ != nullptr) std::fclose(file_);
  }
  // Two copies would both restore and close the same descriptor.
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

// Why a file the library refused does not parse, placed, or `fallback`.
std::string ParseCause(const std::string& path, oska::FileKind kind, const std::string& fallback) {
  const oska::FileReport report = oska::ReadFile(path, kind);
  // The checker's reader is a second opinion only. If it cannot open the file, or parses it
  // without trouble, then the library had some other reason for refusing, and the caller's text is
  // the better one.
  if (!report.unreadable.empty() || report.parsed || report.findings.empty()) return fallback;
  for (const oska::Finding& finding : report.findings) {
    // Warnings are passed over; the first error is what gets quoted.
    if (finding.severity == oska::Severity::kError) return oska::InOneLine(finding);
  }
  return fallback;
}

std::string Status(int code) { return "(status " + std::to_string(code) + ")"; }

// ---------------------------------------------------------------------------
// get, params, groups

// Loads FILE under the module named by the tag path's first segment.
// kExitOk, or the exit code of the error already reported.
int LoadModule(const std::string& file, const std::string& tagPath) {
  std::vector<std::string> segments;
  // For "alarm/link" the first segment is "alarm", and the file is loaded under that module name.
  // The later lookup then uses the full tag path.
  oSKACommonUtils::split(tagPath, "/", segments);
  if (segments.empty()) return Error(file, "the tag path \"" + tagPath + "\" names no module");
  std::string why;
  if (!Readable(file, why)) return Error(file, "cannot read the message file: " + why);
  int status;
  {
    // The capture lasts for the one call only and has ended before anything is reported.
    CapturedStdout captured;
    status = oSKAcommon::oSKAMsg::instance()->init(segments[0], file, false);
  }
  // Recorded for a failed load as well as a good one. After a good load the command overwrites it
  // with the status of the lookup.
  if (Json()) Answer()["status"] = status;
  if (status != oSKAcommon::kMsgSuccess) {
    // The catalogue says only that the file did not load; the checker's
    // reader tells where.
    const std::string cause =
        ParseCause(file, oska::FileKind::kMessage, "not a loadable message file");
    return Error(file, cause + " " + Status(status));
  }
  return kExitOk;
}

// Why a lookup under `tagPath` found nothing: the core's distinction between
// a tag path that is not in the document and a node without the message.
bool TagPathPresent(const std::string& tagPath) {
  // Asks for the groups only to learn the status. Anything but "path not found" counts as present,
  // so a node without children does too. The pointer starts as null so that the delete is valid
  // when the lookup hands out no list.
  oSKAcommon::StringSeq* groups = nullptr;
  const int status = oSKAcommon::oSKAMsg::instance()->getMsgGroups(tagPath, groups);
  delete groups;
  return status != oSKAcommon::kMsgPathNotFound;
}

std::string ExplainMiss(const std::string& tagPath, const std::string& name, int status) {
  // The tests run from the arguments to the document: an argument that no lookup could accept is
  // named first, and only then is the tag path looked up. The name "a/b" is thus explained by its
  // slash even if the tag path is missing as well.
  const std::string limit = std::to_string(kMaxArgBytes);
  if (tagPath.size() > kMaxArgBytes)
    return "the tag path is longer than " + limit + " bytes " + Status(status);
  if (name.size() > kMaxArgBytes)
    return "the message name is longer than " + limit + " bytes " + Status(status);
  if (name.empty()) return "the message name is empty " + Status(status);
  if (name.find('/') != std::string::npos) {
    return "message names cannot contain \"/\": \"" + name + "\" " + Status(status);
  }
  if (!TagPathPresent(tagPath)) {
    return "not found: the tag path \"" + tagPath + "\" is not in the file " + Status(status);
  }
  return "not found: no message \"" + name + "\" under \"" + tagPath + "\" " + Status(status);
}

std::wstring Widen(const std::string& text) { return oSKACommonUtils::STR2WSTR(text); }

// Converts by the current locale, so it depends on SetUpLocale() having run. The first call only
// measures: "é" needs 2 bytes in UTF-8, the buffer gets 3 to leave room for the terminator, and
// the result is cut back to 2. Text that cannot be converted becomes "?".
std::string Utf8(const wchar_t* text) {
  const std::size_t length = std::wcstombs(nullptr, text, 0);
  if (length == static_cast<std::size_t>(-1)) return "?";
  std::string result(length + 1, '\0');
  std::wcstombs(&result[0], text, result.size());
  result.resize(length);
  return result;
}

int CmdGet(const Options& options) {
  if (options.positional.size() != 3) return UsageError("get", "expected FILE TAGPATH NAME");
  const std::string& file = options.positional[0];
  const std::string& tagPath = options.positional[1];
  const std::string& name = options.positional[2];
  const bool wide = options.flags.count("--wide") != 0;
  // The members are set to their "not found" values before anything can fail. An error or a miss
  // then leaves a document with the same members as a hit, and the later steps only overwrite
  // them.
  if (Json()) {
    Answer()["file"] = oska::Text(file);
    Answer()["tag_path"] = oska::Text(tagPath);
    Answer()["name"] = oska::Text(name);
    Answer()["wide"] = wide;
    Answer()["found"] = false;
    Answer()["status"] = nullptr;
    Answer()["text"] = nullptr;
  }
  int rc = LoadModule(file, tagPath);
  if (rc != kExitOk) return rc;

  oSKAcommon::oSKAMsg* msg = oSKAcommon::oSKAMsg::instance();
  if (wide) {
    const std::wstring wideTag = Widen(tagPath);
    const std::wstring wideName = Widen(name);
    wchar_t* text = nullptr;
    const int status = msg->wgetMsg(wideTag.c_str(), wideName.c_str(), text);
    if (Json()) Answer()["status"] = status;
    if (status != oSKAcommon::kMsgSuccess) {
      // The limits of the wide interface are checked before the general reasons, because
      // ExplainMiss() sees only the narrow arguments and knows nothing of them. The count here is
      // in wide characters, not bytes.
      if (wideTag.size() > kMaxWideChars || wideName.size() > kMaxWideChars) {
        return Miss(file, "the wide interface takes at most " + std::to_string(kMaxWideChars) +
                              " characters " + Status(status));
      }
      for (const std::wstring* arg : {&wideTag, &wideName}) {
        for (wchar_t c : *arg) {
          // For example "€" is U+20AC, above 0xff, and is reported here; "é" is U+00E9 and passes.
          // Only a lookup that has already failed gets this far, so such characters are an
          // explanation and not a ban.
          if (static_cast<unsigned long>(c) > 0xff) {
            return Miss(file,
                        "not found: the wide interface keeps only the low 8 bits of each "
                        "character, and \"" +
                            Utf8(arg->c_str()) +
                            "\" has characters "
                            "above U+00FF " +
                            Status(status));
          }
        }
      }
      return Miss(file, ExplainMiss(tagPath, name, status));
    }
    // The text is copied before the array is released: the lookup leaves its buffer to the caller,
    // who frees it with delete[].
    const std::string found = Utf8(text);
    delete[] text;
    if (Json()) Answer()["found"] = true;
    if (Json()) Answer()["text"] = oska::Text(found);
    Line(found);
    return kExitOk;
  }

  char* text = nullptr;
  const int status = msg->getMsg(tagPath.c_str(), name.c_str(), text);
  if (Json()) Answer()["status"] = status;
  // On a failed lookup `text` is not read at all; the explanation comes from the arguments and the
  // status.
  if (status != oSKAcommon::kMsgSuccess) return Miss(file, ExplainMiss(tagPath, name, status));
  const std::string found = text;
  delete[] text;
  if (Json()) Answer()["found"] = true;
  if (Json()) Answer()["text"] = oska::Text(found);
  Line(found);
  return kExitOk;
}

// Only a missing path is told apart. Any other failing status is reported as a node without
// children.
std::string ExplainListMiss(const std::string& tagPath, int status) {
  if (status == oSKAcommon::kMsgPathNotFound) {
    return "not found: the tag path \"" + tagPath + "\" is not in the file " + Status(status);
  }
  return "not found: the node \"" + tagPath + "\" has no children " + Status(status);
}

// The members of a params or groups answer before the lookup.
void StartListAnswer(const std::string& file, const std::string& tagPath, const char* list) {
  // `list` is the name of the array member, "params" or "groups". It starts empty, so a failed
  // lookup still leaves an array and not a missing member.
  if (!Json()) return;
  Answer()["file"] = oska::Text(file);
  Answer()["tag_path"] = oska::Text(tagPath);
  Answer()["found"] = false;
  Answer()["status"] = nullptr;
  Answer()[list] = oska::Json::array();
}

int CmdParams(const Options& options) {
  if (options.positional.size() != 2) return UsageError("params", "expected FILE TAGPATH");
  const std::string& file = options.positional[0];
  const std::string& tagPath = options.positional[1];
  StartListAnswer(file, tagPath, "params");
  int rc = LoadModule(file, tagPath);
  if (rc != kExitOk) return rc;
  oSKAcommon::ParamList* list = nullptr;
  const int status = oSKAcommon::oSKAMsg::instance()->getMsgSeq(tagPath, list);
  // Takes over the list whatever the status is, so it is released on the miss path too. The raw
  // pointer is used for reading below and stays valid until the function returns.
  std::unique_ptr<oSKAcommon::ParamList> owned(list);
  if (Json()) Answer()["status"] = status;
  if (status != oSKAcommon::kMsgSuccess) return Miss(file, ExplainListMiss(tagPath, status));
  if (Json()) Answer()["found"] = true;
  for (CORBA::ULong i = 0; i < list->length(); ++i) {
    const std::string paramName = static_cast<const char*>((*list)[i].name);
    const std::string value = static_cast<const char*>((*list)[i].value);
    if (Json()) {
      Answer()["params"].push_back({{"name", oska::Text(paramName)}, {"value", oska::Text(value)}});
    }
    // Both output forms share the loop: Line() prints nothing in JSON mode, and the document is
    // filled only then.
    Line(paramName + "=" + value);
  }
  return kExitOk;
}

int CmdGroups(const Options& options) {
  if (options.positional.size() != 2) return UsageError("groups", "expected FILE TAGPATH");
  const std::string& file = options.positional[0];
  const std::string& tagPath = options.positional[1];
  StartListAnswer(file, tagPath, "groups");
  int rc = LoadModule(file, tagPath);
  if (rc != kExitOk) return rc;
  oSKAcommon::StringSeq* groups = nullptr;
  const int status = oSKAcommon::oSKAMsg::instance()->getMsgGroups(tagPath, groups);
  // Owned from here on for every way out of the function, as with the parameter list in
  // CmdParams().
  std::unique_ptr<oSKAcommon::StringSeq> owned(groups);
  if (Json()) Answer()["status"] = status;
  if (status != oSKAcommon::kMsgSuccess) return Miss(file, ExplainListMiss(tagPath, status));
  if (Json()) Answer()["found"] = true;
  for (CORBA::ULong i = 0; i < groups->length(); ++i) {
    const std::string group = static_cast<const char*>((*groups)[i]);
    if (Json()) Answer()["groups"].push_back(oska::Text(group));
    Line(group);
  }
  return kExitOk;
}

// ---------------------------------------------------------------------------
// res, locale

// --root and --lang become the environment the library reads.
void ApplyRootAndLanguage(const Options& options) {
  // Has to run before a path is built or a file is loaded, since both depend on these variables.
  // The last argument of setenv() lets an option win over a value that is already set; without the
  // option the environment stays as it was.
  auto root = options.values.find("--root");
  if (root != options.values.end()) setenv("OSKA_ROOT", root->second.c_str(), 1);
  auto lang = options.values.find("--lang");
  if (lang != options.values.end()) setenv("OSKA_LANGUAGE", lang->second.c_str(), 1);
}

// Asks the library instead of reading OSKA_LANGUAGE here, so that the paths the tool shows use the
// language the library has settled on.
std::string Language() { return oSKAcommon::oSKAMsg::instance()->getLanguage(); }

// The registry's entries after adding `paths`, in its key order: the keys
// the files define, as the registry's own readers give them, each with the
// value the registry hands out for it.
std::vector<std::pair<std::string, std::string>> RegistryEntries(
    const std::vector<std::string>& paths) {
  // A set, so a key defined in several files is listed once, and in sorted order. Its value is
  // then asked from the registry, not taken from a file, so the dump agrees with what --key
  // prints.
  std::set<std::string> keys;
  for (const std::string& path : paths) {
    oska::FileKind kind = oska::FileKind::kResourceText;
    oska::ParseKindOption("resource", path, kind);
    for (const oska::Item& item : oska::ReadFile(path, kind).items) {
      if (item.kind == "key") keys.insert(item.path);
    }
  }
  std::vector<std::pair<std::string, std::string>> entries;
  for (const std::string& key : keys) {
    const std::string* value = oSkaGetResString(key);
    // A key that was read from a file but that the registry does not hold is left out of the dump.
    if (value != nullptr) entries.emplace_back(key, *value);
  }
  return entries;
}

int CmdRes(const Options& options) {
  // The dump is what happens without --key anyway, so the flag matters only for catching the
  // combination of both.
  const bool dump = options.flags.count("--dump") != 0;
  auto key = options.values.find("--key");
  if (dump && key != options.values.end())
    return UsageError("res", "give --key or --dump, not both");
  const bool kv = options.values.count("--format") != 0 && options.values.at("--format") == "kv";
  if (kv && key != options.values.end()) {
    return UsageError("res", "--format=kv is a form of the dump, not of --key");
  }
  if (options.positional.empty()) return UsageError("res", "expected at least one FILE");
  ApplyRootAndLanguage(options);
  if (Json()) {
    // Read back after the options have been applied, so the document shows the root and language
    // in force, wherever they came from.
    Answer()["root"] = oska::Text(oSKACommonUtils::oSKAgetenv("OSKA_ROOT"));
    Answer()["language"] = oska::Text(Language());
    Answer()["files"] = oska::Json::array();
    if (key != options.values.end()) {
      Answer()["key"] = oska::Text(key->second);
      Answer()["found"] = false;
      Answer()["value"] = nullptr;
    }
  }

  std::vector<std::string> addedPaths;
  std::string paths;  // the files added, to name them in a miss
  for (const std::string& file : options.positional) {
    // With the root "samples" and the language de_DE, "ui.properties" becomes
    // "samples/etc/conf/locale/de_DE/ui.properties", while "./ui.properties" contains a slash and
    // is used as it is. The full path serves the readability test and the messages; the registry
    // is given the argument itself.
    const bool named = file.find('/') == std::string::npos;
    const std::string path = named ? oSKACommonUtils::oSKAgetenv("OSKA_ROOT") + "/" +
                                         oska_registry_internal::kResourceDir + "/" + Language() +
                                         "/" + file
                                   : file;
    std::string why;
    if (!Readable(path, why)) return Error(path, "cannot read the resource file: " + why);
    // Keeps the reasons apart, file by file: what was said about an earlier file must not explain
    // a failure of this one.
    g_diagnostics.failures.clear();
    int added;
    {
      CapturedStdout captured;
      added = named ? oSkaAddResFile(file) : oSkaAddResFileWithAbsolute(file);
    }
    if (added != 1) {
      const std::string said = g_diagnostics.failures.empty()
                                   ? std::string("the registry refused it")
                                   : g_diagnostics.joined();
      // An XML file that does not parse: where, rather than the walk's words.
      const std::string cause = oska_registry_internal::isXmlResPath(path)
                                    ? ParseCause(path, oska::FileKind::kResourceXml, said)
                                    : said;
      // The first file that fails ends the command before any value is printed. In JSON mode
      // "files" then holds the ones added up to that point.
      return Error(path, "not added: " + cause);
    }
    paths += (paths.empty() ? "" : ", ") + path;
    addedPaths.push_back(path);
    if (Json()) Answer()["files"].push_back(oska::Text(path));
  }

  if (key != options.values.end()) {
    const std::string* value = oSkaGetResString(key->second);
    // A null pointer is the only sign of a missing key. A key with an empty value is found and
    // prints an empty line, unlike in the locale command.
    if (value == nullptr) {
      return Miss(paths, "not found: no key \"" + key->second + "\"");
    }
    if (Json()) Answer()["found"] = true;
    if (Json()) Answer()["value"] = oska::Text(*value);
    Line(*value);
    return kExitOk;
  }
  // These two forms need the entries as data and collect them through RegistryEntries(). The plain
  // dump leaves the printing to the registry.
  if (Json() || kv) {
    if (Json()) Answer()["entries"] = oska::Json::array();
    for (const auto& entry : RegistryEntries(addedPaths)) {
      if (Json()) {
        Answer()["entries"].push_back(
            {{"key", oska::Text(entry.first)}, {"value", oska::Text(entry.second)}});
      } else {
        Line(oska::KvLine(entry.first, entry.second));
      }
    }
    return kExitOk;
  }
  std::fflush(stdout);
  // Prints to standard output itself. As its output is the answer, it is not wrapped in
  // CapturedStdout like the loads above; the flushes keep it in order with the tool's own output.
  oSkaResMgr::Instance()->PrintResMap();
  std::fflush(stdout);
  return kExitOk;
}

int CmdLocale(const Options& options) {
  if (options.positional.size() != 3) return UsageError("locale", "expected FILE GROUP KEY");
  ApplyRootAndLanguage(options);
  const std::string& file = options.positional[0];
  const std::string& group = options.positional[1];
  const std::string& key = options.positional[2];
  // For the root "samples", the language de_DE and the file common.xml this is
  // "samples/platform/conf/locale/de_DE/common.xml". It is used for the readability test and the
  // messages, while initialize() gets the bare file name.
  const std::string path = oSKACommonUtils::oSKAgetenv("OSKA_ROOT") + "/" +
                           oSKAcommon::locale_internal::kLocaleDir + "/" + Language() + "/" + file;
  if (Json()) {
    Answer()["file"] = oska::Text(path);
    Answer()["group"] = oska::Text(group);
    Answer()["key"] = oska::Text(key);
    Answer()["found"] = false;
    Answer()["value"] = nullptr;
  }
  std::string why;
  if (!Readable(path, why)) return Error(path, "cannot read the locale file: " + why);

  g_diagnostics.failures.clear();
  oSKAcommon::oSKAResMgr* table = oSKAcommon::oSKAResMgr::instance();
  bool loaded;
  {
    CapturedStdout captured;
    loaded = table->initialize(file);
  }
  if (!loaded) {
    const std::string said = g_diagnostics.failures.empty()
                                 ? std::string("the locale table refused it")
                                 : g_diagnostics.joined();
    // `said` is only the fallback: a position in the file, where the checker can find one, tells
    // more than the table's own words.
    return Error(path, "not loaded: " + ParseCause(path, oska::FileKind::kLocale, said));
  }
  const std::string value = table->getResource(group, key);
  // The table answers "" for a missing group, a missing key and an empty
  // value alike.
  if (value.empty()) {
    return Miss(path, "not found: no value for key \"" + key + "\" in group \"" + group + "\"");
  }
  if (Json()) Answer()["found"] = true;
  if (Json()) Answer()["value"] = oska::Text(value);
  Line(value);
  return kExitOk;
}

// ---------------------------------------------------------------------------
// Output of check and diff.

// One finding, one line: "FILE[:LINE[:COLUMN]]: SEVERITY: [ITEM: ]MESSAGE".
void PrintFinding(const oska::Finding& finding) {
  if (Json()) {
    // The command must have created the "findings" array before its first finding. CmdRefs also
    // relies on the new element being the last one.
    Answer()["findings"].push_back(oska::FindingJson(finding.file, finding.line, finding.column,
                                                     oska::SeverityName(finding.severity),
                                                     finding.code, finding.message, finding.item));
    return;
  }
  std::string line = finding.file;
  if (finding.line > 0) {
    line += ":" + std::to_string(finding.line);
    if (finding.column > 0) line += ":" + std::to_string(finding.column);
  }
  line += std::string(": ") + oska::SeverityName(finding.severity) + ": ";
  if (!finding.item.empty()) line += finding.item + ": ";
  line += finding.message;
  std::printf("%s\n", line.c_str());
}

// What makes check or diff exit with 1: anything but information.
bool Reportable(const oska::Finding& finding) { return finding.severity != oska::Severity::kInfo; }

// ---------------------------------------------------------------------------
// check, diff

int CmdCheck(const Options& options) {
  if (options.positional.empty()) return UsageError("check", "expected at least one PATH");
  auto as = options.values.find("--as");
  oska::FileKind forced = oska::FileKind::kMessage;
  // Run here with an empty path just to reject a wrong word before any file is read; `forced` is
  // not used afterwards. The kind proper is settled file by file below, where the path is known.
  if (as != options.values.end() && !oska::ParseKindOption(as->second, "", forced)) {
    return UsageError("check",
                      "--as takes message, resource or locale, not \"" + as->second + "\"");
  }

  std::vector<std::string> files;
  bool unreadable = false;
  for (const std::string& path : options.positional) {
    if (oska::IsDirectory(path)) {
      std::vector<std::string> found;
      oska::ListFiles(path, found);
      // ListFiles() gives names relative to the directory, so the directory is put in front again.
      // A file named directly on the command line is taken whatever its extension is.
      for (const std::string& rel : found) files.push_back(path + "/" + rel);
    } else {
      files.push_back(path);
    }
  }
  if (Json()) {
    // Lists what is going to be checked, so a file that later proves unreadable is in "files" and
    // also has an entry in "errors".
    Answer()["files"] = oska::Json::array();
    for (const std::string& file : files) Answer()["files"].push_back(oska::Text(file));
    Answer()["findings"] = oska::Json::array();
  }

  bool reported = false;
  for (const std::string& file : files) {
    oska::FileKind kind = oska::FileKind::kMessage;
    if (as != options.values.end()) {
      oska::ParseKindOption(as->second, file, kind);
    } else {
      kind = oska::GuessKind(file);
    }
    const oska::FileReport report = oska::ReadFile(file, kind);
    if (!report.unreadable.empty()) {
      Error(file, "cannot read: " + report.unreadable);
      // Remembered instead of returned, so that one unreadable file does not hide the findings of
      // the others.
      unreadable = true;
      continue;
    }
    for (const oska::Finding& finding : report.findings) {
      PrintFinding(finding);
      reported = reported || Reportable(finding);
    }
  }
  // An unreadable file outweighs findings: the exit code is 2 even if problems were printed,
  // because the check was not complete.
  if (unreadable) return kExitUsage;
  return reported ? kExitMiss : kExitOk;
}

// One decimal, rounded: 66.666 becomes "66.7%". The doubled "%%" in the format is what prints the
// sign.
std::string Percent(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", value);
  return text;
}

// The completeness table of diff --stat: one row per file, then the total.
void PrintStatTable(const oska::DiffReport& diff) {
  // Starts from the length of the last row's label, so the columns line up even if each file name
  // is shorter than "total". With "alarm.xml" as the longest name the first column is 9 wide.
  std::size_t width = std::strlen("total");
  for (const oska::FileStat& stat : diff.files) width = std::max(width, stat.file.size());
  // The "*" in the formats below takes its width as an int, and a std::size_t would not match it.
  const int w = static_cast<int>(width);
  std::printf("%-*s %7s %7s %7s %7s %10s\n", w, "file", "texts", "present", "missing", "extra",
              "translated");
  auto row = [w](const std::string& name, const oska::FileStat& stat) {
    std::printf("%-*s %7lu %7lu %7lu %7lu %10s\n", w, name.c_str(), stat.total, stat.present,
                stat.missing, stat.extra, Percent(stat.translated()).c_str());
  };
  for (const oska::FileStat& stat : diff.files) row(stat.file, stat);
  row("total", diff.total);
}

// The line that ends every diff without --stat.
void PrintSummary(const oska::DiffReport& diff, const std::string& dirA, const std::string& dirB) {
  std::printf(
      "total: %lu of %lu texts of %s present in %s (%s translated), %lu missing, %lu extra\n",
      diff.total.present, diff.total.total, dirA.c_str(), dirB.c_str(),
      Percent(diff.total.translated()).c_str(), diff.total.missing, diff.total.extra);
}

oska::Json StatJson(const oska::FileStat& stat) {
  oska::Json json = oska::Json::object();
  // Left out when the name is empty, so the same function can describe a single file and a sum
  // over files.
  if (!stat.file.empty()) json["file"] = oska::Text(stat.file);
  json["texts"] = stat.total;
  json["present"] = stat.present;
  json["missing"] = stat.missing;
  json["extra"] = stat.extra;
  json["translated"] = stat.translated();
  return json;
}

int CmdDiff(const Options& options) {
  if (options.positional.size() != 2) return UsageError("diff", "expected DIR_A DIR_B");
  const std::string& dirA = options.positional[0];
  const std::string& dirB = options.positional[1];
  if (Json()) {
    Answer()["a"] = oska::Text(dirA);
    Answer()["b"] = oska::Text(dirB);
    Answer()["findings"] = oska::Json::array();
  }
  // Tested after the members are set, so a wrong directory still yields a document that names both
  // sides.
  if (!oska::IsDirectory(dirA)) return Error(dirA, "not a directory");
  if (!oska::IsDirectory(dirB)) return Error(dirB, "not a directory");

  const oska::DiffReport diff = oska::CompareDirectories(dirA, dirB);
  // These are printed in any case, before the results. Only a fatal report stops here; otherwise
  // what could be compared is still shown.
  for (const oska::DiffError& error : diff.errors) Error(error.path, error.message);
  if (diff.fatal) return kExitUsage;
  // The document carries findings and counts together, so --stat changes nothing in JSON mode. In
  // plain text it replaces the lines and the summary by the table.
  if (Json()) {
    for (const oska::Finding& finding : diff.findings) PrintFinding(finding);
    Answer()["files"] = oska::Json::array();
    for (const oska::FileStat& stat : diff.files) Answer()["files"].push_back(StatJson(stat));
    Answer()["total"] = StatJson(diff.total);
  } else if (options.flags.count("--stat") != 0) {
    PrintStatTable(diff);
  } else {
    for (const oska::Finding& finding : diff.findings) PrintFinding(finding);
    PrintSummary(diff, dirA, dirB);
  }
  // Comes after the output, so the partial result is seen, but before the findings are weighed: an
  // incomplete comparison exits with 2, not with 1 or 0.
  if (!diff.errors.empty()) return kExitUsage;
  return diff.findings.empty() ? kExitOk : kExitMiss;
}

// ---------------------------------------------------------------------------
// refs

int CmdRefs(const Options& options) {
  if (options.positional.empty()) return UsageError("refs", "expected at least one SOURCE");
  oska::Definitions definitions;
  // The option names have to match those in the `repeated` list of Commands(), since they are the
  // keys under which main stores the paths.
  const std::pair<const char*, oska::DefinitionKind> kinds[] = {
      {"--catalogue", oska::DefinitionKind::kCatalogue},
      {"--resources", oska::DefinitionKind::kResources},
      {"--locale", oska::DefinitionKind::kLocale}};
  for (const auto& kind : kinds) {
    auto paths = options.lists.find(kind.first);
    // An option that was not given adds no definitions of its kind.
    if (paths == options.lists.end()) continue;
    std::string file;
    oska::FileReport failed;
    if (!oska::ReadDefinitions(paths->second, kind.second, definitions, file, failed)) {
      // A failed read has one of two causes: the file could not be opened, or it was opened but
      // not understood. The second line takes the first finding as the reason, so it needs
      // ReadDefinitions() to have left at least one.
      if (!failed.unreadable.empty()) return Error(file, "cannot read: " + failed.unreadable);
      return Error(file, "cannot read its items: " + Describe(failed.findings[0]));
    }
  }
  std::vector<oska::SourceFile> sources;
  std::string file;
  std::string why;
  // One unreadable source ends the command. A report over part of the sources would make
  // definitions look unused that the rest may well use.
  if (!oska::ReadSources(options.positional, sources, file, why)) {
    return Error(file, "cannot read: " + why);
  }

  const bool unused = options.flags.count("--unused") != 0;
  const bool verbose = options.flags.count("--verbose") != 0;
  const oska::RefsReport report = oska::CheckReferences(sources, definitions, unused);
  if (Json()) Answer()["findings"] = oska::Json::array();
  auto print = [](const std::vector<oska::RefFinding>& findings) {
    for (const oska::RefFinding& finding : findings) {
      PrintFinding(oska::ToFinding(finding));
      // Adds the members special to refs to the element PrintFinding() has just appended, so
      // nothing may be added to the array between the two calls.
      if (Json()) oska::AddRefMembers(finding, Answer()["findings"].back());
    }
  };
  print(report.undefined);
  print(report.unused);
  // Calls that could not be checked are shown on request only, and they do not count towards the
  // exit code below.
  if (verbose) print(report.unchecked);
  if (Json()) Answer()["summary"] = oska::RefsSummaryJson(report, unused);
  Line(oska::FormatSummary(report, unused));
  return report.undefined.empty() && report.unused.empty() ? kExitOk : kExitMiss;
}

// ---------------------------------------------------------------------------
// Dispatch.

struct Command {
  // The options arrive already sorted into Options; how many positional arguments are right is for
  // the command itself to check.
  int (*run)(const Options&);
  std::vector<std::string> valued;
  std::vector<std::string> flags;
  // The default lets most entries of the table leave this list out of their braces.
  std::vector<std::string> repeated = {};  // valued options that may be given many times
};

// The one table main works from: it builds the parser from the option lists, collects the values
// by the same lists and calls the command through it. A command looks its options up by the exact
// spelling given here, dashes included, so the two have to change together.
const std::map<std::string, Command>& Commands() {
  static const std::map<std::string, Command> commands = {
      {"get", {CmdGet, {"--format"}, {"--wide"}}},
      {"params", {CmdParams, {"--format"}, {}}},
      {"groups", {CmdGroups, {"--format"}, {}}},
      {"res", {CmdRes, {"--root", "--lang", "--key", "--format"}, {"--dump"}}},
      {"locale", {CmdLocale, {"--root", "--lang", "--format"}, {}}},
      {"check", {CmdCheck, {"--as", "--format"}, {}}},
      {"refs",
       {CmdRefs,
        {"--format"},
        {"--unused", "--verbose"},
        {"--catalogue", "--resources", "--locale"}}},
      {"diff", {CmdDiff, {"--format"}, {"--stat"}}},
  };
  return commands;
}

// Text conversions (wide lookups, file names) use the user's locale, or
// UTF-8 when the user's is not UTF-8 (as in a bare "C" environment).
void SetUpLocale() {
  // The empty name adopts the locale of the environment, which has to come before the codeset is
  // asked for. The setting holds for the whole process, and the conversions between wide and
  // narrow text depend on it, so main calls this first.
  if (std::setlocale(LC_ALL, "") == nullptr || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.UTF-8");
  }
}

// The option a parser message names at its start ("--root: 1 required...").
std::string OptionOf(const std::string& what) {
  // In "--root: 1 required" the colon is at index 6, which leaves "--root". A text without a colon
  // is returned whole.
  const std::size_t colon = what.find(':');
  return colon == std::string::npos ? what : what.substr(0, colon);
}

// The parser's failure in one line: "unknown option X", "X needs a value".
std::string ParseFailure(const CLI::ParseError& error) {
  const std::string what = error.what();
  // Only this failure is reworded; the parser's text for the others is passed on as it is.
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    return OptionOf(what) + " needs a value";
  }
  return what;
}

// A command's options as the parser fills them. Each valued option takes one
// value, as "--opt VALUE" or "--opt=VALUE"; "--" ends the options.
struct ParsedCommand {
  // Belongs to the main parser object, which creates it, so it is not freed here and is valid only
  // as long as that object.
  CLI::App* app = nullptr;
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::map<std::string, bool> flags;
  std::map<std::string, std::vector<std::string>> lists;
};

}  // namespace

// Runs in fixed steps: set the locale, build the parser from Commands(), parse, deal with general
// options and errors, copy the result into Options, settle the output format, install the sinks,
// run the command, print the document. Help, version and command line errors return before the
// sinks are installed and before standard output is redirected.
int main(int argc, char** argv) {
  SetUpLocale();

  CLI::App app("oska");
  // Without arguments this removes the parser's built-in help flag. --help is then an ordinary
  // flag, and the tool prints its own texts.
  app.set_help_flag();
  // Arguments the parser does not know are collected instead of raising an error, so that the
  // messages can be worded below.
  app.allow_extras();
  app.require_subcommand(0, 1);
  bool help = false;
  bool version = false;
  bool trace = false;
  app.add_flag("--help,-h", help);
  app.add_flag("--version", version);
  app.add_flag("--trace", trace);

  // The parser keeps references to the strings, flags and vectors in here and writes to them while
  // parsing. A map never moves its elements when others are added; a vector could, and the
  // references would dangle.
  std::map<std::string, ParsedCommand> parsed;
  for (const auto& entry : Commands()) {
    ParsedCommand& command = parsed[entry.first];
    command.app = app.add_subcommand(entry.first);
    command.app->set_help_flag();
    command.app->allow_extras();
    // Lets options follow the positional arguments, as in "res ui.xml --key menu.file".
    command.app->positionals_at_end(false);
    for (const std::string& name : entry.second.valued) {
      command.app->add_option(name, command.values[name]);
    }
    for (const std::string& name : entry.second.flags) {
      command.app->add_flag(name, command.flags[name]);
    }
    for (const std::string& name : entry.second.repeated) {
      // An option bound to a vector would otherwise take all the arguments that follow. In "refs
      // --catalogue a b" only "a" belongs to the option, and "b" is a source.
      command.app->add_option(name, command.lists[name])->allow_extra_args(false);
    }
    command.app->add_flag("--help,-h", command.flags["--help"]);
    // Both flags are known to the main parser as well, so they work before and after the command
    // name.
    command.app->add_flag("--trace", command.flags["--trace"]);
    command.app->add_option("args", command.positional);
  }

  // Everything after "--" is a positional argument of the command; the
  // parser sees only what comes before.
  int parsedArgs = argc;
  // In "oska get -- f t -n" the "--" is argument 2, so the parser sees only "oska get", and "f",
  // "t" and "-n" are added as positional arguments later. Only the first "--" counts; a second one
  // is an argument like any other.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      parsedArgs = i;
      break;
    }
  }
  try {
    app.parse(parsedArgs, argv);
  } catch (const CLI::ParseError& error) {
    // Finds the command the parser had reached, so that the message can point to that command's
    // help. If there is none, the fault lies before the command name.
    for (const auto& entry : parsed) {
      if (entry.second.app->parsed()) return UsageError(entry.first, ParseFailure(error));
    }
    return UsageError("", ParseFailure(error));
  }
  if (help) {
    std::fputs(kToolHelp, stdout);
    return kExitOk;
  }
  if (version) {
    std::printf("oska %s\n", OSKA_VERSION);
    return kExitOk;
  }
  const std::vector<std::string> extras = app.remaining();
  if (!extras.empty()) {
    // compare() also works on an empty argument, which is then reported as an unknown command.
    if (extras[0].compare(0, 1, "-") == 0) return UsageError("", "unknown option " + extras[0]);
    return UsageError("", "unknown command \"" + extras[0] + "\"");
  }
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  if (chosen.empty()) return UsageError("", "no command given");

  const std::string name = chosen[0]->get_name();
  ParsedCommand& command = parsed[name];
  const std::vector<std::string> unknown = command.app->remaining();
  // Plain words have gone to "args" by now, so what is left over can only be an option the command
  // does not have.
  if (!unknown.empty()) return UsageError(name, "unknown option " + unknown[0]);

  Options options;
  options.positional = command.positional;
  // Without a "--" parsedArgs equals argc, and the loop adds nothing.
  for (int i = parsedArgs + 1; i < argc; ++i) options.positional.push_back(argv[i]);
  for (const std::string& option : Commands().at(name).valued) {
    // Binding the options has made an entry in command.values for each of them, given or not. The
    // count is what keeps an option that was not given out of Options.
    if (command.app->count(option) > 0) options.values[option] = command.values[option];
  }
  for (const auto& flag : command.flags) {
    if (flag.second) options.flags.insert(flag.first);
  }
  for (const auto& list : command.lists) {
    if (!list.second.empty()) options.lists[list.first] = list.second;
  }
  // Answered before the format and the number of arguments are checked, so "oska get --help" needs
  // no file.
  if (options.flags.count("--help") != 0) {
    std::fputs(kCommandHelp.at(name).c_str(), stdout);
    if (Commands().at(name).valued.size() > 0) std::fputs(kFormatHelp, stdout);
    return kExitOk;
  }
  auto format = options.values.find("--format");
  if (format != options.values.end()) {
    // "kv" is a form of the registry dump, so it is accepted for the res command alone.
    const bool kv = format->second == "kv" && name == "res";
    if (format->second != "json" && format->second != "text" && !kv) {
      return UsageError(name, std::string("--format takes text") + (name == "res" ? ", kv" : "") +
                                  " or json, not \"" + format->second + "\"");
    }
    // "text" and "kv" leave JSON off; CmdRes looks at the option itself to recognise "kv".
    g_json.on = format->second == "json";
    Answer()["command"] = name;
  }
  const bool showTrace = trace || options.flags.count("--trace") != 0;
  InstallSinks(showTrace);
  // The catalogue writes a failed load to standard output itself; in JSON
  // only the document goes there (the line to standard error with --trace).
  int savedOut = -1;
  if (Json()) {
    // Text buffered so far has to leave before the descriptor changes its target.
    std::fflush(stdout);
    savedOut = dup(STDOUT_FILENO);
    const int sink = showTrace ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY);
    if (savedOut >= 0 && sink >= 0) dup2(sink, STDOUT_FILENO);
    // dup2() has made descriptor 1 a copy of it, so this one is no longer needed.
    if (sink >= 0) close(sink);
  }
  const int rc = Commands().at(name).run(options);
  if (savedOut >= 0) {
    // Again the order matters: first the buffered text goes to the sink, then the real standard
    // output comes back, and only then is the document printed. A CapturedStdout inside the
    // command has by now restored the sink, not the real output.
    std::fflush(stdout);
    dup2(savedOut, STDOUT_FILENO);
    close(savedOut);
  }
  // Printed after a miss or an error too, so the reader gets the "errors" member along with the
  // exit code. After a usage error there is only the line on standard error.
  if (Json() && !g_json.usage) std::fputs(oska::Dump(Answer()).c_str(), stdout);
  std::fflush(stdout);
  return rc;
}
