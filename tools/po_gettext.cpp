#include "po_gettext.h"

#include <csetjmp>
#include <cstdlib>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace oska {
namespace po_internal {

namespace {

// libgettextpo's error handlers: problems are collected; a fatal one ends
// the call through a jump, as the library requires that it not return.

struct PoErrors {
  std::vector<PoProblem> problems;
  std::jmp_buf fatal;
};

thread_local PoErrors* currentErrors = nullptr;

void NoteXerror(int severity, po_message_t, const char* filename, std::size_t lineno,
                std::size_t column, int, const char* text) {
  PoProblem problem;
  if (filename != nullptr) {
    problem.file = filename;
    if (lineno != static_cast<std::size_t>(-1)) {
      problem.line = lineno;
      if (column != static_cast<std::size_t>(-1)) problem.column = column + 1;
    }
  }
  problem.message = text != nullptr ? text : "";
  while (!problem.message.empty() && problem.message.back() == '\n') problem.message.pop_back();
  if (severity != PO_SEVERITY_WARNING && currentErrors != nullptr) {
    currentErrors->problems.push_back(problem);
  }
  if (severity == PO_SEVERITY_FATAL_ERROR && currentErrors != nullptr) {
    std::longjmp(currentErrors->fatal, 1);
  }
}

void NoteXerror2(int severity, po_message_t message1, const char* filename1, std::size_t lineno1,
                 std::size_t column1, int multiline1, const char* text1, po_message_t, const char*,
                 std::size_t, std::size_t, int, const char*) {
  NoteXerror(severity, message1, filename1, lineno1, column1, multiline1, text1);
}

const po_xerror_handler kHandler = {NoteXerror, NoteXerror2};

// gettext's PO lexer copies the name of every file it reads (po-lex.c,
// lex_start) and never frees the copy, since the positions of the messages
// read may point at it: one small allocation per PO file, which the leak
// checker of a sanitizer build is told to leave alone.
void IgnoreLeaks(bool ignore) {
#ifdef __SANITIZE_ADDRESS__
  if (ignore) {
    __lsan_disable();
  } else {
    __lsan_enable();
  }
#else
  (void)ignore;
#endif
}

// The calls a fatal error jumps out of, with nothing of their own to lose.
po_file_t GuardedRead(const char* path, PoErrors& errors) {
  if (setjmp(errors.fatal) != 0) return nullptr;
  return po_file_read(path, &kHandler);
}

void GuardedWrite(po_file_t file, const char* path, PoErrors& errors) {
  if (setjmp(errors.fatal) != 0) return;
  po_file_write(file, path, &kHandler);
}

}  // namespace

void FreePo(po_file_t file) {
  po_message_iterator_t iterator = po_message_iterator(file, nullptr);
  for (po_message_t m; (m = po_next_message(iterator)) != nullptr;) {
    po_message_set_msgctxt(m, nullptr);
  }
  po_message_iterator_free(iterator);
  po_file_free(file);
}

PoFile ReadPo(const std::string& path, std::vector<PoProblem>& problems) {
  PoErrors errors;
  currentErrors = &errors;
  IgnoreLeaks(true);
  po_file_t file = GuardedRead(path.c_str(), errors);
  IgnoreLeaks(false);
  currentErrors = nullptr;
  for (PoProblem& p : errors.problems) {
    if (p.file.empty()) p.file = path;
    problems.push_back(p);
  }
  if (!errors.problems.empty() && file != nullptr) {
    FreePo(file);
    file = nullptr;
  }
  return PoFile(file, FreePo);
}

bool WritePo(po_file_t file, const std::string& path, std::vector<PoProblem>& problems) {
  PoErrors errors;
  currentErrors = &errors;
  GuardedWrite(file, path.c_str(), errors);
  currentErrors = nullptr;
  for (PoProblem& p : errors.problems) {
    if (p.file.empty()) p.file = path;
    problems.push_back(p);
  }
  return errors.problems.empty();
}

std::string HeaderField(const char* header, const char* field) {
  if (header == nullptr) return std::string();
  char* value = po_header_field(header, field);
  if (value == nullptr) return std::string();
  std::string text = value;
  std::free(value);
  return text;
}

}  // namespace po_internal
}  // namespace oska
