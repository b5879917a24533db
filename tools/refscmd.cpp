#include "refscmd.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "jsonout.h"
#include "lint.h"
#include "refs.h"

namespace oska {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFound = 1;
constexpr int kExitUnreadable = 2;

int Fail(const std::string& file, const std::string& text) {
  std::fprintf(stderr, "oska: %s: %s\n", file.c_str(), text.c_str());
  return kExitUnreadable;
}

std::string Join(const std::string& dir, const std::string& relative) {
  return !dir.empty() && dir.back() == '/' ? dir + relative : dir + "/" + relative;
}

enum class DefinitionKind { kCatalogue, kResources, kLocale };

// Reads every file a definition option names into `definitions`.
int ReadDefinitions(const std::vector<std::string>& paths, DefinitionKind kind,
                    Definitions& definitions) {
  for (const std::string& path : paths) {
    std::vector<std::string> files;
    if (IsDirectory(path)) {
      ListFiles(path, files);
      for (std::string& file : files) file = Join(path, file);
    } else {
      files.push_back(path);
    }
    for (const std::string& file : files) {
      FileKind fileKind = FileKind::kMessage;
      if (kind == DefinitionKind::kResources) ParseKindOption("resource", file, fileKind);
      if (kind == DefinitionKind::kLocale) fileKind = FileKind::kLocale;
      const FileReport report = ReadFile(file, fileKind);
      if (!report.unreadable.empty()) return Fail(file, "cannot read: " + report.unreadable);
      if (!report.parsed) {
        const Finding& why = report.findings[0];
        const std::string place = why.line == 0 ? std::string()
                                                : "line " + std::to_string(why.line) + ", column " +
                                                      std::to_string(why.column) + ": ";
        return Fail(file, "cannot read its items: " + place + why.message);
      }
      std::vector<DefinedItem> items;
      for (const Item& item : report.items) {
        items.push_back({item.kind, item.path, item.line, item.column});
      }
      switch (kind) {
        case DefinitionKind::kCatalogue:
          AddMessageItems(file, items, definitions);
          break;
        case DefinitionKind::kResources:
          AddResourceItems(file, items, definitions);
          break;
        case DefinitionKind::kLocale:
          AddLocaleItems(file, items, definitions);
          break;
      }
    }
  }
  return kExitOk;
}

}  // namespace

int RunRefs(const RefsOptions& options) {
  Definitions definitions;
  int rc = ReadDefinitions(options.catalogues, DefinitionKind::kCatalogue, definitions);
  if (rc == kExitOk)
    rc = ReadDefinitions(options.resources, DefinitionKind::kResources, definitions);
  if (rc == kExitOk) rc = ReadDefinitions(options.locales, DefinitionKind::kLocale, definitions);
  if (rc != kExitOk) return rc;

  std::vector<SourceFile> sources;
  for (const std::string& path : options.sources) {
    std::vector<std::string> files;
    std::string error;
    if (!ListSources(path, files, error)) return Fail(path, "cannot read: " + error);
    for (const std::string& file : files) {
      std::ifstream in(file.c_str(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      if (!in.is_open() || in.bad()) return Fail(file, "cannot read the source");
      sources.push_back({file, ScanSource(text.str())});
    }
  }

  const RefsReport report = CheckReferences(sources, definitions, options.unused);
  if (options.json) {
    std::fputs(Dump(RefsJson(report, options.unused, options.verbose)).c_str(), stdout);
  } else {
    for (const RefFinding& finding : report.undefined) {
      std::printf("%s\n", FormatRefFinding(finding).c_str());
    }
    for (const RefFinding& finding : report.unused) {
      std::printf("%s\n", FormatRefFinding(finding).c_str());
    }
    if (options.verbose) {
      for (const RefFinding& finding : report.unchecked) {
        std::printf("%s\n", FormatRefFinding(finding).c_str());
      }
    }
    std::printf("%s\n", FormatSummary(report, options.unused).c_str());
  }
  return report.undefined.empty() && report.unused.empty() ? kExitOk : kExitFound;
}

}  // namespace oska
