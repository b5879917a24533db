// oska po import: the PO files' translations written into the
// translation's files, all or nothing (po.h).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "dirwalk.h"
#include "po.h"
#include "po_common.h"
#include "po_gettext.h"
#include "po_import_internal.h"

namespace oska {

using po_internal::Apply;
using po_internal::Basename;
using po_internal::HeaderField;
using po_internal::Importer;
using po_internal::MakeDirectories;
using po_internal::Plan;
using po_internal::PoFile;
using po_internal::ReadPo;
using po_internal::Trimmed;
using po_internal::Upper;
using po_internal::WriteBeside;

PoImportResult ImportPo(const PoImportOptions& options) {
  PoImportResult result;
  Importer importer{options, result};
  std::vector<std::string> known;
  std::vector<WalkError> walkErrors;
  ListFiles(options.translation, known, walkErrors);
  for (const WalkError& error : walkErrors) importer.error(error.path, error.message);
  const std::set<std::string> knownFiles(known.begin(), known.end());
  // With the original, a file of the translation it lacks is no
  // translation of it either.
  std::vector<std::string> originals;
  if (!options.original.empty()) ListFiles(options.original, originals, walkErrors);
  const std::set<std::string> originalFiles(originals.begin(), originals.end());

  std::vector<PoFile> pos;
  std::vector<Plan> plans;
  std::set<std::string> seen;
  for (const std::string& poPath : options.poFiles) {
    PoFile po = ReadPo(poPath, result.errors);
    if (po == nullptr) {
      if (result.errors.empty()) importer.error(poPath, "cannot read");
      continue;
    }
    // The library hands out a copy of the header, for the caller to free.
    const std::unique_ptr<char, void (*)(void*)> headerCopy(
        const_cast<char*>(po_file_domain_header(po.get(), nullptr)), std::free);
    const char* header = headerCopy.get();
    std::string rel = HeaderField(header, "X-Oska-File");
    if (rel.empty()) {
      rel = Basename(poPath);
      if (rel.size() > 3 && rel.compare(rel.size() - 3, 3, ".po") == 0) rel.resize(rel.size() - 3);
    }
    // The file is one of the translation's own, never a path the PO gives.
    // A file of the original that the translation lacks is made from the
    // original's (with --original).
    auto found = knownFiles.find(rel);
    auto inOriginal = originalFiles.find(rel);
    const bool create = found == knownFiles.end() && inOriginal != originalFiles.end();
    if (create) found = inOriginal;
    if (found == knownFiles.end() && !create) {
      importer.error(poPath, "names no file of " + options.translation + ": \"" + rel + "\"");
      continue;
    }
    if (!options.original.empty() && inOriginal == originalFiles.end()) {
      importer.error(poPath, "names no file of " + options.original + ": \"" + rel + "\"");
      continue;
    }
    if (!seen.insert(*found).second) {
      importer.error(poPath, "a second PO file for " + *found);
      continue;
    }
    std::string charset = "UTF-8";
    const std::string type = HeaderField(header, "Content-Type");
    const std::size_t at = type.find("charset=");
    if (at != std::string::npos) charset = Trimmed(type.substr(at + 8));
    if (charset.empty() || Upper(charset) == "CHARSET") charset = "UTF-8";
    Plan plan;
    plan.rel = *found;
    plan.path = options.translation + "/" + *found;
    plan.create = create;
    plan.source = create ? options.original + "/" + *found : plan.path;
    plan.kind = GuessKind(plan.source);
    importer.planFile(po.get(), poPath, charset, plan);
    plans.push_back(std::move(plan));
    pos.push_back(std::move(po));
  }

  // Each changed file is written beside itself and read back through the
  // library's readers before anything replaces anything.
  for (Plan& plan : plans) {
    if (!result.errors.empty()) break;
    if (plan.edits.empty()) continue;
    const std::string bytes = Apply(plan.bytes, plan.edits);
    const std::size_t slash = plan.path.find_last_of('/');
    // A new file is made in the translation's directory, whose
    // sub-directories may not be there yet, and moved into place at the end.
    const std::string dir = plan.create                  ? options.translation
                            : slash == std::string::npos ? "."
                                                         : plan.path.substr(0, slash);
    if (!WriteBeside(dir, Basename(plan.path), bytes, plan.source, plan.temporary)) {
      importer.error(plan.path, std::string("cannot write beside it: ") + std::strerror(errno));
      break;
    }
    const FileReport back = ReadFile(plan.temporary, plan.kind);
    std::map<std::string, std::string> read;
    for (const Item& item : back.items) read.emplace(item.path, item.text);
    if (!back.parsed || read != plan.expected) {
      std::string what = "the file would not read back as imported";
      for (const auto& entry : plan.expected) {
        auto it = read.find(entry.first);
        if (it == read.end() || it->second != entry.second) {
          what += ": " + entry.first;
          break;
        }
      }
      importer.error(plan.path, what);
      break;
    }
  }
  if (!result.errors.empty()) {
    for (const Plan& plan : plans) {
      if (!plan.temporary.empty()) ::unlink(plan.temporary.c_str());
    }
    result.changed = result.added = 0;
    return result;
  }
  for (const Plan& plan : plans) {
    if (plan.temporary.empty()) continue;
    const std::size_t slash = plan.path.find_last_of('/');
    if (plan.create && !MakeDirectories(plan.path.substr(0, slash))) {
      importer.error(plan.path,
                     std::string("cannot create its directory: ") + std::strerror(errno));
      ::unlink(plan.temporary.c_str());
      continue;
    }
    if (::rename(plan.temporary.c_str(), plan.path.c_str()) != 0) {
      importer.error(plan.path, std::string("cannot replace: ") + std::strerror(errno));
      ::unlink(plan.temporary.c_str());
      continue;
    }
    result.written.push_back(plan.path);
  }
  return result;
}

}  // namespace oska
