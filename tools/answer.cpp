/*
 * Sends a command's results to plain lines or into a JSON document, and keeps library output and a
 * progress line from mixing with them. The settings live in function-local statics that the
 * functions share, so StartAnswer, SetStyle and InstallDiagnostics have to run before the command
 * and FinishAnswer after it. Functions that print an answer or an error first erase the progress
 * line, which a second thread draws under a mutex.
 */
#include "answer.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>

#include "platform/TraceClient.h"
#include "platform/oskataskmgr.h"

namespace oska {

namespace {

// The answer as one JSON document: each command fills in its members,
// findings and errors are added where they are printed.
struct JsonState {
  Form form = Form::kText;
  bool usage = false;  // a usage error: no document
  Json document = Json::object();
};

// The static is built on first use, so it does not depend on the initialization order of other
// files.
JsonState& State() {
  static JsonState state;
  return state;
}

struct DiagnosticsState {
  bool show = false;
  std::vector<std::string> failures;  // level 5 traces and registry output
};

DiagnosticsState& Diagnostics() {
  static DiagnosticsState state;
  return state;
}

// Removes trailing newlines and carriage returns however many there are, so a CRLF ending leaves
// nothing behind.
std::string Chomp(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

struct StyleState {
  bool quiet = false;
  bool color = false;
};

StyleState& Style() {
  static StyleState state;
  return state;
}

// The progress line being drawn, if any (see Progress); set and cleared by
// the command's thread only.
Progress::State* g_progress = nullptr;
// Declared here because the printing functions need it, but defined at the end, where
// Progress::State is a complete type.
void EraseProgress();

// The array is created with the first error, so a document without errors has no "errors" member.
void NoteError(const std::string& file, const std::string& text) {
  if (!JsonAnswer()) return;
  if (!Answer().contains("errors")) Answer()["errors"] = Json::array();
  Answer()["errors"].push_back({{"file", Text(file)}, {"message", Text(text)}});
}

}  // namespace

void StartAnswer(Form form, const std::string& command) {
  State().form = form;
  if (form == Form::kJson) Answer()["command"] = command;
}

Form AnswerForm() { return State().form; }

bool JsonAnswer() { return State().form == Form::kJson; }

Json& Answer() { return State().document; }

void FinishAnswer() {
  // After a usage error standard output stays empty even in JSON; the message has already gone to
  // standard error.
  if (JsonAnswer() && !State().usage) std::fputs(Dump(Answer()).c_str(), stdout);
  std::fflush(stdout);
}

void Line(const std::string& text) {
  if (JsonAnswer() || Style().quiet) return;
  EraseProgress();
  std::printf("%s\n", text.c_str());
}

void SetStyle(bool quiet, bool color) {
  Style().quiet = quiet;
  Style().color = color;
}

bool QuietAnswer() { return Style().quiet; }

bool ChooseColor(const std::string& when, bool& valid) {
  // Set first so that the early returns leave it true; just an unknown word clears it.
  valid = true;
  if (when == "always") return true;
  if (when == "never") return false;
  if (when != "auto") {
    valid = false;
    return false;
  }
  const char* noColor = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  // An unset TERM does not rule colour out, and an empty NO_COLOR counts as unset.
  return isatty(STDOUT_FILENO) == 1 && (noColor == nullptr || *noColor == '\0') &&
         (term == nullptr || std::strcmp(term, "dumb") != 0);
}

// With the command diff the line reads "oska: diff: TEXT (see oska diff --help)"; with an empty
// command both places drop out and it reads "oska: TEXT (see oska --help)".
int UsageError(const std::string& command, const std::string& text) {
  State().usage = true;
  EraseProgress();
  std::fprintf(stderr, "oska: %s%s%s (see oska %s--help)\n", command.c_str(),
               command.empty() ? "" : ": ", text.c_str(),
               command.empty() ? "" : (command + " ").c_str());
  return kExitUsage;
}

int Error(const std::string& file, const std::string& text) {
  NoteError(file, text);
  EraseProgress();
  std::fprintf(stderr, "oska: %s: %s\n", file.c_str(), text.c_str());
  return kExitUsage;
}

int ErrorAt(const std::string& file, unsigned long line, unsigned long column,
            const std::string& text) {
  // Must come first: in JSON it appends the entry that back() then extends with the position.
  Error(file, text);
  if (JsonAnswer()) {
    Json& entry = Answer()["errors"].back();
    entry["line"] = Position(line);
    entry["column"] = Position(column);
  }
  return kExitUsage;
}

int Miss(const std::string& file, const std::string& text) {
  NoteError(file, text);
  EraseProgress();
  std::fprintf(stderr, "oska: %s: %s\n", file.c_str(), text.c_str());
  return kExitMiss;
}

void PrintFinding(const Finding& finding) {
  if (JsonAnswer()) {
    Answer()["findings"].push_back(FindingJson(finding.file, finding.line, finding.column,
                                               SeverityName(finding.severity), finding.code,
                                               finding.message, finding.item));
    // Details become extra members of the entry just added, such as "was" and "now" for an
    // outdated text. The plain line leaves them out.
    for (const auto& detail : finding.details) {
      Answer()["findings"].back()[detail.first] = Text(detail.second);
    }
    return;
  }
  // Stands after the JSON branch, so quiet does not thin out the document.
  if (Style().quiet && finding.severity != Severity::kError) return;
  std::string line = finding.file;
  if (finding.line > 0) {
    line += ":" + std::to_string(finding.line);
    if (finding.column > 0) line += ":" + std::to_string(finding.column);
  }
  const char* severity = SeverityName(finding.severity);
  if (Style().color) {
    // Bold, in the colour of the severity (SGR 31 red, 35 magenta, 36 cyan).
    const char* sgr = finding.severity == Severity::kError     ? "1;31"
                      : finding.severity == Severity::kWarning ? "1;35"
                                                               : "1;36";
    line += std::string(": \033[") + sgr + "m" + severity + "\033[0m: ";
  } else {
    line += std::string(": ") + severity + ": ";
  }
  if (!finding.item.empty()) line += finding.item + ": ";
  line += finding.message;
  EraseProgress();
  std::printf("%s\n", line.c_str());
}

std::string Status(int code) { return "(status " + std::to_string(code) + ")"; }

void InstallDiagnostics(bool show) {
  Diagnostics().show = show;
  oSKAcommon::TraceClient* trace = oSKAcommon::TraceClient::Instance();
  // Failures stay enabled so their texts can explain an error; nothing is
  // shown unless --trace.
  trace->setMinLevel(show ? oSKAcommon::TRACE_LEVEL_DEBUG : oSKAcommon::TRACE_LEVEL_ERROR);
  trace->setSink([](int level, int /*selector*/, const std::string& text) {
    if (Diagnostics().show) std::fprintf(stderr, "trace %d: %s\n", level, text.c_str());
    // With --trace the sink also receives lower levels; they are shown but not kept, so
    // JoinedFailures() does not fill up with debug text.
    if (level >= oSKAcommon::TRACE_LEVEL_ERROR) Diagnostics().failures.push_back(text);
  });
  oSkaSetOutputSink([](const std::string& text, int /*a*/, int /*b*/) {
    if (Diagnostics().show) std::fprintf(stderr, "registry: %s\n", Chomp(text).c_str());
    // Registry output carries no level that is looked at here, so it is kept as a failure whatever
    // it says.
    Diagnostics().failures.push_back(Chomp(text));
  });
}

bool ShowDiagnostics() { return Diagnostics().show; }

void ClearFailures() { Diagnostics().failures.clear(); }

bool HaveFailures() { return !Diagnostics().failures.empty(); }

std::string JoinedFailures() {
  std::string text;
  for (const std::string& f : Diagnostics().failures) text += (text.empty() ? "" : "; ") + f;
  return text;
}

CapturedStdout::CapturedStdout() {
  // Both buffers are emptied while descriptor 1 is still the old output; otherwise text written
  // earlier would end up in the temporary file.
  std::cout.flush();
  std::fflush(stdout);
  file_ = std::tmpfile();
  // saved_ doubles as the sign that the capture works. If the temporary file or the duplicate
  // cannot be had it is -1, output goes where it went before, and the destructor restores nothing.
  saved_ = file_ != nullptr ? dup(STDOUT_FILENO) : -1;
  if (saved_ >= 0 && dup2(fileno(file_), STDOUT_FILENO) < 0) {
    close(saved_);
    saved_ = -1;
  }
}

CapturedStdout::~CapturedStdout() {
  if (saved_ >= 0) {
    // Flushed before descriptor 1 is restored, so that held text still in a buffer goes to the
    // temporary file and not to the real output.
    std::cout.flush();
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    if (ShowDiagnostics()) {
      // The duplicated descriptor shares its file offset with file_, which therefore stands at the
      // end of what was written.
      std::rewind(file_);
      char line[4096];
      // A line longer than 4095 bytes is shown in several pieces.
      while (std::fgets(line, sizeof line, file_) != nullptr) {
        const std::string text = Chomp(line);
        if (!text.empty()) std::fprintf(stderr, "stdout: %s\n", text.c_str());
      }
    }
  }
  if (file_ != nullptr) std::fclose(file_);
}

struct Progress::State {
  std::string command;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::atomic<unsigned long> files{0};
  std::mutex mutex;  // guards everything below and the writes to stderr
  std::condition_variable wake;
  std::string current;
  bool stop = false;
  bool shown = false;  // a line is on the terminal
  std::thread drawer;

  // Under `mutex`.
  void draw() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    std::string name = current;
    // Keeps the line on one row of a narrow terminal.
    if (name.size() > 50) name = "..." + name.substr(name.size() - 47);
    std::fprintf(stderr, "\r\033[Koska %s: %lu files read, %llds%s%s", command.c_str(),
                 files.load(std::memory_order_relaxed), static_cast<long long>(seconds),
                 name.empty() ? "" : ", ", name.c_str());
    std::fflush(stderr);
    shown = true;
  }

  // Under `mutex`.
  void erase() {
    if (!shown) return;
    std::fflush(stdout);
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown = false;
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    // The wait gives up the mutex, so the command can go on noting files. A command that ends
    // within the first second sets stop and nothing is drawn. The predicate also covers a stop set
    // before the wait began.
    if (wake.wait_for(lock, std::chrono::seconds(1), [this] { return stop; })) return;
    while (!stop) {
      draw();
      wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop; });
    }
  }
};

Progress::Progress(const std::string& command) {
  // In these cases state_ stays null and the destructor does nothing. The last test leaves a
  // Progress that is already running in charge.
  if (command.empty() || isatty(STDERR_FILENO) != 1 || Style().quiet || g_progress != nullptr) {
    return;
  }
  state_ = new State;
  state_->command = command;
  // The command name is set before the thread starts, so the drawer can read it without a race.
  // The thread holds the state pointer, not the Progress object.
  state_->drawer = std::thread([state = state_] { state->run(); });
  g_progress = state_;
}

Progress::~Progress() {
  if (state_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stop = true;
    state_->erase();
  }
  // The drawer draws only while stop is false, under the mutex: after the
  // erase above nothing is drawn again.
  state_->wake.notify_all();
  // The join has to precede the delete, as the drawer uses the mutex and the condition in the
  // state until it returns.
  state_->drawer.join();
  g_progress = nullptr;
  delete state_;
}

void NoteFileRead(const std::string& path) {
  // Read without a lock, because the drawer works on its own copy of the pointer and does not
  // touch this variable.
  if (g_progress == nullptr) return;
  g_progress->files.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(g_progress->mutex);
  g_progress->current = path;
}

namespace {

void EraseProgress() {
  if (g_progress == nullptr) return;
  // Waits for a drawing in progress to finish, so the answer line that follows is not written into
  // the middle of it.
  std::lock_guard<std::mutex> lock(g_progress->mutex);
  g_progress->erase();
}

}  // namespace

}  // namespace oska
