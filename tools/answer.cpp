#include "answer.h"

#include <unistd.h>

#include <iostream>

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

std::string Chomp(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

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
  if (JsonAnswer() && !State().usage) std::fputs(Dump(Answer()).c_str(), stdout);
  std::fflush(stdout);
}

void Line(const std::string& text) {
  if (!JsonAnswer()) std::printf("%s\n", text.c_str());
}

int UsageError(const std::string& command, const std::string& text) {
  State().usage = true;
  std::fprintf(stderr, "oska: %s%s%s (see oska %s--help)\n", command.c_str(),
               command.empty() ? "" : ": ", text.c_str(),
               command.empty() ? "" : (command + " ").c_str());
  return kExitUsage;
}

int Error(const std::string& file, const std::string& text) {
  NoteError(file, text);
  std::fprintf(stderr, "oska: %s: %s\n", file.c_str(), text.c_str());
  return kExitUsage;
}

int ErrorAt(const std::string& file, unsigned long line, unsigned long column,
            const std::string& text) {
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
  std::fprintf(stderr, "oska: %s: %s\n", file.c_str(), text.c_str());
  return kExitMiss;
}

void PrintFinding(const Finding& finding) {
  if (JsonAnswer()) {
    Answer()["findings"].push_back(FindingJson(finding.file, finding.line, finding.column,
                                               SeverityName(finding.severity), finding.code,
                                               finding.message, finding.item));
    for (const auto& detail : finding.details) {
      Answer()["findings"].back()[detail.first] = Text(detail.second);
    }
    return;
  }
  std::string line = finding.file;
  if (finding.line > 0) {
    line += ":" + std::to_string(finding.line);
    if (finding.column > 0) line += ":" + std::to_string(finding.column);
  }
  line += std::string(": ") + SeverityName(finding.severity) + ": ";
  if (!finding.item.empty()) line += finding.item + ": ";
  line += finding.message;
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
    if (level >= oSKAcommon::TRACE_LEVEL_ERROR) Diagnostics().failures.push_back(text);
  });
  oSkaSetOutputSink([](const std::string& text, int /*a*/, int /*b*/) {
    if (Diagnostics().show) std::fprintf(stderr, "registry: %s\n", Chomp(text).c_str());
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
  std::cout.flush();
  std::fflush(stdout);
  file_ = std::tmpfile();
  saved_ = file_ != nullptr ? dup(STDOUT_FILENO) : -1;
  if (saved_ >= 0 && dup2(fileno(file_), STDOUT_FILENO) < 0) {
    close(saved_);
    saved_ = -1;
  }
}

CapturedStdout::~CapturedStdout() {
  if (saved_ >= 0) {
    std::cout.flush();
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    if (ShowDiagnostics()) {
      std::rewind(file_);
      char line[4096];
      while (std::fgets(line, sizeof line, file_) != nullptr) {
        const std::string text = Chomp(line);
        if (!text.empty()) std::fprintf(stderr, "stdout: %s\n", text.c_str());
      }
    }
  }
  if (file_ != nullptr) std::fclose(file_);
}

}  // namespace oska
