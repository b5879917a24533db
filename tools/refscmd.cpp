#include "refscmd.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "answer.h"

namespace oska {

namespace {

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

bool ReadSources(const std::vector<std::string>& paths, std::vector<SourceFile>& sources,
                 std::string& file, std::string& why) {
  for (const std::string& path : paths) {
    std::vector<std::string> files;
    if (!ListSources(path, files, why)) {
      file = path;
      return false;
    }
    for (const std::string& name : files) {
      NoteFileRead(name);
      std::ifstream in(name.c_str(), std::ios::binary);
      if (!in.is_open()) {
        file = name;
        why = std::strerror(errno);
        return false;
      }
      std::ostringstream text;
      text << in.rdbuf();
      sources.push_back({name, ScanSource(text.str())});
    }
  }
  return true;
}

Finding ToFinding(const RefFinding& finding) {
  Finding result;
  result.file = finding.file;
  result.line = finding.line;
  result.column = finding.column;
  result.severity = finding.severity == "error"     ? Severity::kError
                    : finding.severity == "warning" ? Severity::kWarning
                                                    : Severity::kInfo;
  result.code = finding.code;
  result.message = finding.message;
  result.item = finding.item;
  return result;
}

}  // namespace oska
