/*
 * Gathers the two inputs of the reference check: the items that definition files define and the
 * lookups that sources make. Both readers expand each path to files, take them in order and stop
 * at the first failure. Neither clears its output first, so calls add up, and after a false return
 * the output still holds what earlier files gave.
 */
#include "refscmd.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/oskaos.h"

#include "answer.h"

namespace oska {

namespace {

// Adds a slash only where `dir` lacks one: "res" and "res/" with "a.xml" both give "res/a.xml". An
// empty `dir` would give "/a.xml", a path from the root.
std::string Join(const std::string& dir, const std::string& relative) {
  return !dir.empty() && dir.back() == '/' ? dir + relative : dir + "/" + relative;
}

}  // namespace

bool ReadDefinitions(const std::vector<std::string>& paths, DefinitionKind kind,
                     Definitions& definitions, std::string& file, FileReport& failed) {
  for (const std::string& path : paths) {
    std::vector<std::string> files;
    if (IsDirectory(path)) {
      std::vector<WalkError> errors;
      ListFiles(path, files, errors);
      // One error in the walk fails the whole directory before its files are read; only the first
      // error is reported.
      if (!errors.empty()) {
        file = errors[0].path;
        failed = FileReport();
        failed.unreadable = errors[0].message;
        return false;
      }
      for (std::string& name : files) name = Join(path, name);
    } else {
      files.push_back(path);
    }
    for (const std::string& name : files) {
      FileKind fileKind = FileKind::kMessage;
      if (kind == DefinitionKind::kResources) ParseKindOption("resource", name, fileKind);
      if (kind == DefinitionKind::kLocale) fileKind = FileKind::kLocale;
      FileReport report = ReadFile(name, fileKind);
      // A file that fails adds nothing, since its items are copied only after this test.
      if (!report.unreadable.empty() || !report.parsed) {
        file = name;
        failed = std::move(report);
        return false;
      }
      std::vector<DefinedItem> items;
      for (const Item& item : report.items) {
        items.push_back({item.kind, item.path, item.line, item.column});
      }
      switch (kind) {
        case DefinitionKind::kCatalogue:
          AddMessageItems(name, items, definitions);
          break;
        case DefinitionKind::kResources:
          AddResourceItems(name, items, definitions);
          break;
        case DefinitionKind::kLocale:
          AddLocaleItems(name, items, definitions);
          break;
      }
    }
  }
  return true;
}

namespace {

// Reads a source opened as the library opens files: regular files only,
// without blocking on a pipe or a device, at most kMaxSourceBytes.
bool ReadSource(const std::string& path, std::string& text, std::string& why) {
  const int fd = OSKA_OS::openRegularFile(path);
  if (fd < 0) {
    // Copied at once, because later library calls may change errno.
    const int error = errno;
    why = error == EINVAL || error == EISDIR ? "not a regular file" : std::strerror(error);
    return false;
  }
  // Closes the descriptor on each return below, so it must stand after the test for a failed open.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat info;
  // Asks the descriptor, not the path, so the size is that of the file opened even if the path is
  // replaced meanwhile.
  if (::fstat(fd, &info) != 0) {
    why = std::strerror(errno);
    return false;
  }
  const auto tooLarge = [&why] {
    why = "larger than " + std::to_string(kMaxSourceBytes >> 20) +
          " MiB, the most refs reads of one source";
    return false;
  };
  if (static_cast<unsigned long long>(info.st_size) > kMaxSourceBytes) return tooLarge();
  text.clear();
  text.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before it got data, so it is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = std::strerror(errno);
      return false;
    }
    if (got == 0) return true;
    // The file may have grown since it was measured.
    if (text.size() + static_cast<std::size_t>(got) > kMaxSourceBytes) return tooLarge();
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

bool ReadSources(const std::vector<std::string>& paths, std::vector<SourceFile>& sources,
                 std::string& file, std::string& why) {
  // One buffer serves all sources; ReadSource clears it before filling it, and each scan ends
  // before the next read.
  std::string text;
  for (const std::string& path : paths) {
    std::vector<std::string> files;
    if (!ListSources(path, files, why)) {
      file = path;
      return false;
    }
    for (const std::string& name : files) {
      NoteFileRead(name);
      if (!ReadSource(name, text, why)) {
        file = name;
        return false;
      }
      sources.push_back({name, ScanSource(text)});
    }
  }
  return true;
}

// Copies only the Finding base; `function` and `files` are dropped.
Finding ToFinding(const RefFinding& finding) { return finding; }

}  // namespace oska
