// How oska answers: the exit codes, the plain lines and the JSON document
// (--format=json) written from one place, the one-line errors on standard
// error, and the library's own output (traces, registry lines, what the
// catalogue writes to standard output) kept off the tool's standard output.
//
// A command prints through Line(), PrintFinding(), Error() and Miss() only;
// in JSON the same calls fill the document that main prints once the
// command has run, so the two forms cannot drift apart.
#ifndef COMMON_CLIENT_TOOLS_ANSWER_H_
#define COMMON_CLIENT_TOOLS_ANSWER_H_

#include <cstdio>
#include <string>
#include <vector>

#include "jsonout.h"
#include "lint.h"

namespace oska {

constexpr int kExitOk = 0;
constexpr int kExitMiss = 1;
constexpr int kExitUsage = 2;

// The forms of an answer (--format): plain lines, one JSON document, or the
// KEY=VALUE lines of a registry dump.
enum class Form { kText, kJson, kKv };

// Sets the form; in JSON the document starts with "command".
void StartAnswer(Form form, const std::string& command);

Form AnswerForm();

// True under --format=json.
bool JsonAnswer();

// The document a command fills in; printed by FinishAnswer().
Json& Answer();

// Prints the document (unless the command failed on its usage) and flushes
// standard output.
void FinishAnswer();

// One line of the plain answer; in JSON the document carries it.
void Line(const std::string& text);

// "oska: COMMAND: TEXT (see oska COMMAND --help)" on standard error; no
// document is printed after it. Returns kExitUsage.
int UsageError(const std::string& command, const std::string& text);

// "oska: FILE: TEXT" on standard error, and in JSON an entry of "errors".
// Error returns kExitUsage (unreadable input), Miss kExitMiss (not found).
int Error(const std::string& file, const std::string& text);
// The same for a place in the file: "line" and "column" in JSON (null
// where 0); the plain line stays "oska: FILE: TEXT", whose text places it.
int ErrorAt(const std::string& file, unsigned long line, unsigned long column,
            const std::string& text);
int Miss(const std::string& file, const std::string& text);

// One finding, one line: "FILE[:LINE[:COLUMN]]: SEVERITY: [ITEM: ]MESSAGE",
// or an entry of the document's "findings".
void PrintFinding(const Finding& finding);

// How the plain answer looks; set once before a command runs. Quiet
// (--quiet): Line() prints nothing and PrintFinding() only findings of
// severity error; errors on standard error stay. Colour (--color): the
// severity of each finding in colour (error red, warning magenta,
// information cyan).
void SetStyle(bool quiet, bool color);
bool QuietAnswer();

// What --color=WHEN means here: "always" true, "never" false, "auto" true
// when standard output is a terminal, NO_COLOR is unset or empty and TERM
// is not "dumb". False with `valid` false for any other word.
bool ChooseColor(const std::string& when, bool& valid);

// A progress line on standard error while a long command (check, diff,
// refs) runs: started only for a command name that is not empty, when
// standard error is a terminal and the answer is not quiet, it appears once the command has run for
// a second, shows the files read so far and the one being read, is rewritten at most five times a
// second and is erased before any answer line and when the command ends. NoteFileRead() counts a
// file (a no-op without a progress line).
//
// Lifetime: one Progress at a time, on the stack of the command's run; its
// destructor stops and joins the thread that draws the line, so nothing
// draws after it. NoteFileRead() and the answer functions may be called
// from the command's thread only, before, during and after its life.
//
// Memory ordering: the file count is a relaxed atomic (a count shown to a
// person); the file name, the "line shown" state and the writes to standard
// error happen under one mutex, which orders the drawer's writes with the
// erasing done before an answer line.
class Progress {
 public:
  explicit Progress(const std::string& command);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  struct State;  // opaque: answer.cpp's

 private:
  State* state_ = nullptr;
};
void NoteFileRead(const std::string& path);

// "(status N)", as a miss names the library's status.
std::string Status(int code);

// The library's diagnostics. Installed once before a command runs: with
// `show` (--trace) traces and registry lines go to standard error; failures
// are kept either way so that an error can say what the library said.
void InstallDiagnostics(bool show);
bool ShowDiagnostics();
void ClearFailures();
bool HaveFailures();
// The failures kept since the last ClearFailures(), joined by "; ".
std::string JoinedFailures();

// Holds, while alive, what is written to standard output (the catalogue's
// line on a file that fails to load), so that the tool's own standard
// output carries answers only. With --trace each line held is shown on
// standard error as "stdout: LINE". Captures nest.
class CapturedStdout {
 public:
  CapturedStdout();
  ~CapturedStdout();
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_ANSWER_H_
