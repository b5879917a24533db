#include "registry/oSkaResMgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <istream>
#include <string>
#include <unordered_set>
#include <vector>

#include <ace/Guard_T.h>
#include <ace/OS_NS_stdio.h>

#include "catalogue/oSKAMsg.h"
#include "platform/commutil.h"
#include "platform/escape.h"
#include "platform/oskabaseutil.h"
#include "platform/oskaos.h"
#include "platform/oskataskmgr.h"
#include "registry/resline.h"

namespace {

using oska_registry_internal::kDiagnosticSize;
using oska_registry_internal::kLineBufferSize;
using oska_registry_internal::kMaxKeyPart;
using oska_registry_internal::kMaxValue;

// The standard white space, independent of the C locale.
bool IsWhiteSpace(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
      return true;
    default:
      return false;
  }
}

std::string FormatDiagnostic(const char* text) {
  char buffer[kDiagnosticSize];
  std::memset(buffer, 0, sizeof buffer);
  ACE_OS::snprintf(buffer, sizeof buffer, "%s", text);
  return buffer;
}

// The name or path in a diagnostic is escaped, so it cannot forge a line of
// its own, and only as much of it is escaped as can show in the buffer.
std::string FormatDiagnostic(const char* format, const std::string& argument) {
  char buffer[kDiagnosticSize];
  std::memset(buffer, 0, sizeof buffer);
  ACE_OS::snprintf(buffer, sizeof buffer, format,
                   oSKAcommon::EscapeControls(argument, kDiagnosticSize).c_str());
  return buffer;
}

void EmitDiagnostic(const std::string& text) { oSkaOutputString(text.c_str(), 1, 1); }

// The path of a resource file named in the current language's directory.
// The language is asked for first; false when no catalogue facade exists.
bool BuildLocalePath(const std::string& fileName, std::string& path) {
  oSKAcommon::oSKAMsg* facade = oSKAcommon::oSKAMsg::instance();
  if (facade == nullptr) return false;
  const std::string language = facade->getLanguage();
  const std::string root = oSKACommonUtils::oSKAgetenv("OSKA_ROOT");
  path = root + "/" + oska_registry_internal::kResourceDir + "/" + language + "/" + fileName;
  return true;
}

}  // namespace

namespace oska_registry_internal {

namespace {

// The span of `text` without its white space at both ends.
void TrimmedSpan(const char* begin, const char* end, const char*& first, const char*& last) {
  first = begin;
  last = end;
  while (first < last && IsWhiteSpace(*first)) ++first;
  while (last > first && IsWhiteSpace(last[-1])) --last;
}

int SplitLine(char* key, char* value, char* line, ResLineDetail* detail) {
  if (key == nullptr || value == nullptr || line == nullptr) return -1;
  char* equals = std::strchr(line, '=');
  if (equals == nullptr) return -1;

  size_t keyLength = static_cast<size_t>(equals - line);
  if (keyLength > kMaxKeyPart) keyLength = kMaxKeyPart;
  std::memcpy(key, line, keyLength);
  key[keyLength] = '\0';
  oSkaStrTrim(key);
  if (detail != nullptr) {
    const char* first;
    const char* last;
    TrimmedSpan(line, equals, first, last);
    detail->keyLength = static_cast<size_t>(last - first);
    detail->keyCut = detail->keyLength != std::strlen(key);
  }

  char* rest = equals + 1;
  oSkaStrTrim(rest);
  size_t valueLength = std::strlen(rest);
  if (detail != nullptr) detail->valueLength = valueLength;
  if (valueLength > kMaxValue) valueLength = kMaxValue;
  std::memcpy(value, rest, valueLength);
  value[valueLength] = '\0';
  return 1;
}

int ReadLine(char* key, char* value, std::istream& in, bool firstLine, ResLineDetail* detail) {
  char buffer[kLineBufferSize];
  std::memset(buffer, 0, sizeof buffer);
  in.getline(buffer, sizeof buffer);

  // A key that began with the mark could never be asked for by the name it
  // shows, so no file relies on it being part of the key.
  char* line = buffer;
  const size_t markLength = sizeof kUtf8ByteOrderMark - 1;
  const bool mark = firstLine && std::strncmp(line, kUtf8ByteOrderMark, markLength) == 0;
  if (mark) line += markLength;
  if (detail != nullptr) {
    detail->byteOrderMark = mark;
    detail->raw = line;
    detail->kind = ResLineDetail::kBlank;
    detail->keyLength = 0;
    detail->keyCut = false;
    detail->valueLength = 0;
  }

  oSkaStrTrim(line);
  if (line[0] == '#') {
    if (detail != nullptr) detail->kind = ResLineDetail::kComment;
    return 2;
  }

  const size_t length = std::strlen(line);
  if (length > 0) {
    if (length >= 2 && IsWhiteSpace(line[length - 1]) && IsWhiteSpace(line[length - 2])) {
      line[length - 2] = '\0';
    } else if (IsWhiteSpace(line[length - 1])) {
      line[length - 1] = '\0';
    }
  }
  oSkaStrTrim(line);

  if (SplitLine(key, value, line, detail) == -1) {
    if (detail != nullptr && line[0] != '\0') detail->kind = ResLineDetail::kNoEquals;
    return 2;
  }
  if (detail != nullptr) detail->kind = ResLineDetail::kEntry;
  return 1;
}

}  // namespace

int splitResLine(char* key, char* value, char* line) {
  return SplitLine(key, value, line, nullptr);
}

int readResLine(char* key, char* value, std::istream& in) {
  return ReadLine(key, value, in, false, nullptr);
}

int readResLine(char* key, char* value, std::istream& in, bool firstLine) {
  return ReadLine(key, value, in, firstLine, nullptr);
}

int readResLine(char* key, char* value, std::istream& in, ResLineDetail& detail) {
  return ReadLine(key, value, in, detail.firstLine, &detail);
}

bool isXmlResPath(const std::string& path) {
  const size_t suffixLength = sizeof kXmlSuffix - 1;
  return path.size() >= kMinXmlPathLength &&
         path.compare(path.size() - suffixLength, suffixLength, kXmlSuffix) == 0;
}

std::string xmlKeyPrefix(const std::string& rootName) {
  // "res" and "/res" give the same prefix "/res/".
  return (!rootName.empty() && rootName[0] == '/' ? rootName : "/" + rootName) + "/";
}

}  // namespace oska_registry_internal

using oska_registry_internal::isXmlResPath;
using oska_registry_internal::readResLine;
using oska_registry_internal::xmlKeyPrefix;

namespace {

// Reads the text resource file at `path` line by line and hands each entry
// to `apply`, under `mutex` (one short stretch per entry; the file itself is
// read without it). False, after the open diagnostic, when the file cannot
// be opened (a path with a NUL, a directory, a pipe or anything else that is
// no regular file is refused at once) or read; false too when `mutex` cannot
// be taken.
template <typename Apply>
bool ForEachTextEntry(const std::string& path, ACE_Thread_Mutex& mutex, Apply apply) {
  const int fd = OSKA_OS::openRegularFile(path);
  if (fd < 0) {
    EmitDiagnostic(FormatDiagnostic("Open the res file %s fail !\n", path));
    return false;
  }
  OSKA_OS::FileStreamBuf buffer(fd);
  std::istream file(&buffer);

  char key[kLineBufferSize];
  char value[kLineBufferSize];
  bool firstLine = true;
  while (file.good()) {
    const int read = readResLine(key, value, file, firstLine);
    firstLine = false;
    if (read != 1) continue;
    ACE_Guard<ACE_Thread_Mutex> guard(mutex);
    if (!guard.locked()) return false;
    apply(key, value);
  }
  if (buffer.readFailed()) {
    EmitDiagnostic(FormatDiagnostic("Open the res file %s fail !\n", path));
    return false;
  }
  return true;
}

}  // namespace

std::atomic<oSkaResMgr*> oSkaResMgr::m_pResMgr{nullptr};
ACE_Thread_Mutex oSkaResMgr::m_MutexForInstance;

oSkaResMgr::oSkaResMgr() = default;

oSkaResMgr::~oSkaResMgr() = default;

oSkaResMgr* oSkaResMgr::Instance() {
  oSkaResMgr* registry = m_pResMgr.load(std::memory_order_acquire);
  if (registry != nullptr) return registry;

  ACE_Guard<ACE_Thread_Mutex> guard(m_MutexForInstance);
  // Without the lock nothing may be created: answer what is there, if any.
  if (!guard.locked()) return m_pResMgr.load(std::memory_order_acquire);
  registry = m_pResMgr.load(std::memory_order_relaxed);
  if (registry == nullptr) {
    registry = new oSkaResMgr;
    m_pResMgr.store(registry, std::memory_order_release);
  }
  return registry;
}

// Takes no lock: the caller guarantees that nothing else uses the registry.
void oSkaResMgr::Destroy() {
  oSkaResMgr* registry = m_pResMgr.load(std::memory_order_acquire);
  if (registry == nullptr) return;
  delete registry;
  m_pResMgr.store(nullptr, std::memory_order_release);
}

int oSkaResMgr::AddResFile(const std::string& fileName) {
  std::string path;
  if (!BuildLocalePath(fileName, path)) return 0;
  return AddResFileWithAbsolute(path);
}

int oSkaResMgr::AddResFileWithAbsolute(const std::string& path) {
  if (isXmlResPath(path)) return processXml(path, 1);

  // The path is listed before the file is opened, so a file that cannot be
  // opened stays listed too.
  {
    ACE_Guard<ACE_Thread_Mutex> guard(m_ResMutex);
    if (!guard.locked()) return 0;
    m_ResFileList.push_back(path);
  }

  const bool read = ForEachTextEntry(path, m_ResMutex, [this](const char* key, const char* value) {
    // insert() leaves an existing key's value alone: the first file wins.
    m_ResStrMap.insert(std::make_pair(std::string(key), std::string(value)));
  });
  return read ? 1 : 0;
}

int oSkaResMgr::RemoveResFile(const std::string& fileName) {
  std::string path;
  if (!BuildLocalePath(fileName, path)) return 0;
  return RemoveResFileWithAbsolute(path);
}

int oSkaResMgr::RemoveResFileWithAbsolute(const std::string& path) {
  if (isXmlResPath(path)) return processXml(path, 0);

  const bool read = ForEachTextEntry(path, m_ResMutex, [this](const char* key, const char*) {
    // Erased by key alone, whichever file supplied the value.
    m_ResStrMap.erase(std::string(key));
  });
  if (!read) return 0;

  ACE_Guard<ACE_Thread_Mutex> guard(m_ResMutex);
  if (!guard.locked()) return 0;
  m_ResFileList.remove(path);
  return 1;
}

int oSkaResMgr::RemoveAllResFile() {
  ACE_Guard<ACE_Thread_Mutex> guard(m_ResMutex);
  // Reporting success without having emptied the registry would mislead.
  if (!guard.locked()) return 0;
  if (!m_ResStrMap.empty()) m_ResStrMap.clear();
  if (!m_ResFileList.empty()) m_ResFileList.clear();
  return 1;
}

std::string* oSkaResMgr::GetResString(const std::string& key) {
  ACE_Guard<ACE_Thread_Mutex> guard(m_ResMutex);
  if (!guard.locked()) return nullptr;
  auto found = m_ResStrMap.find(key);
  return found == m_ResStrMap.end() ? nullptr : &found->second;
}

std::string* oSkaResMgr::GetResString(const std::string& key, std::string& fallback) {
  ACE_Guard<ACE_Thread_Mutex> guard(m_ResMutex);
  if (!guard.locked()) return &fallback;
  auto found = m_ResStrMap.find(key);
  return found == m_ResStrMap.end() ? &fallback : &found->second;
}

void oSkaResMgr::PrintResMap() {
  ACE_Guard<ACE_Thread_Mutex> guard(m_ResMutex);
  if (!guard.locked()) return;
  for (const auto& entry : m_ResStrMap) {
    std::printf("The content of the map key is %s, the value is %s \n", entry.first.c_str(),
                entry.second.c_str());
  }
}

int oSkaResMgr::processXml(const std::string& path, int flag) {
  std::vector<WalkStep> steps;
  bool walked = false;
  {
    // Serialises the XML loads and unloads on the one adapter, from init to
    // the end of the walk.
    ACE_Guard<ACE_Thread_Mutex> adapterGuard(m_AdapterMutex);
    if (!adapterGuard.locked()) return 0;
    m_WalkSteps.clear();

    if (m_ConfigAdapter.init(path) != 0) {
      m_WalkSteps.push_back(
          {true, FormatDiagnostic("Failed to initialize file %s fail !\n", path), {}});
    } else {
      std::string rootName;
      std::string rootDesc;
      oSKAcommon::ParamPairList rootParams;
      if (m_ConfigAdapter.getRootGroup(rootName, rootDesc, rootParams) != 0) {
        m_WalkSteps.push_back({true, FormatDiagnostic("Failed to getRootGroup!\n"), {}});
      } else {
        std::string keyPrefix = xmlKeyPrefix(rootName);
        if (recursionProcessSubGroup(rootName, keyPrefix, flag) == 1) {
          walked = true;
        } else {
          m_WalkSteps.push_back(
              {true,
               FormatDiagnostic("Failed to recursionFindSubGroup! The path is :%s\n", rootName),
               {}});
        }
      }
    }
    steps.swap(m_WalkSteps);
  }

  // Each group's parameters form one critical section, as they would had
  // they been merged during the walk.
  for (const WalkStep& step : steps) {
    if (step.isDiagnostic) {
      EmitDiagnostic(step.diagnostic);
      continue;
    }
    ACE_Guard<ACE_Thread_Mutex> guard(m_ResMutex);
    if (!guard.locked()) return 0;
    for (const auto& entry : step.entries) {
      if (flag != 0) {
        m_ResStrMap.insert(entry);
      } else {
        m_ResStrMap.erase(entry.first);
      }
    }
  }
  if (!walked) return 0;

  ACE_Guard<ACE_Thread_Mutex> guard(m_ResMutex);
  if (!guard.locked()) return 0;
  if (flag != 0) {
    m_ResFileList.push_back(path);
  } else {
    m_ResFileList.remove(path);
  }
  return 1;
}

// Runs under m_AdapterMutex (taken by processXml): records the group's
// parameters and its diagnostics in m_WalkSteps instead of applying them;
// processXml applies them as `flag` says, so the walk itself needs no flag.
//
// The walk is depth-first, a group's own parameters before its sub-groups,
// each sub-group finished before the next. Each sub-group is addressed as the
// reader resolves its parent's path + "/" + its name, but reached through the
// group in hand rather than by a search from the root. A group is walked at
// most once, whatever names lead to it: a repeated sibling name, or a name
// with "/" that leads further down, would only add its keys again (the key
// prefix follows the names, so "x/x" gives the prefix of "x" then "x"), and
// walking such names again and again doubles the work with every level.
//
// The walk keeps its own stack instead of calling itself, so a deeply nested
// file cannot overflow the thread's stack, and the group path and key prefix
// live once, on two shared strings that each level extends and cuts back;
// on a failure every enclosing level still reports the sub-group that failed,
// innermost first.
int oSkaResMgr::recursionProcessSubGroup(const std::string& groupPath, std::string keyPrefix,
                                         int /*flag*/) {
  struct Level {
    oSKAcommon::SubGroupList groups;
    size_t next;
    size_t pathLength;    // of this level's group path in `path`
    size_t prefixLength;  // of its key prefix in `prefix`
  };
  std::vector<Level> levels;
  std::string path = groupPath;
  std::string prefix = std::move(keyPrefix);
  std::unordered_set<oSKAcommon::ConfigGroup, oSKAcommon::ConfigGroup::Hash> walked;

  // Merges the parameters of the group at `path` and lists its sub-groups;
  // false (with the failing call's diagnostic) when either cannot be read.
  auto enter = [&](const oSKAcommon::ConfigGroup& group) {
    oSKAcommon::ParamPairList params;
    if (m_ConfigAdapter.getAllSysParam(group, params) != 0) {
      m_WalkSteps.push_back(
          {true, FormatDiagnostic("Failed to getAllSysParam! The path is :%s\n", path), {}});
      return false;
    }
    if (!params.empty()) {
      WalkStep merge{false, std::string(), {}};
      merge.entries.reserve(params.size());
      for (oSKAcommon::PARAMPAIR& param : params) {
        merge.entries.emplace_back(prefix + param.name, std::move(param.value));
      }
      m_WalkSteps.push_back(std::move(merge));
    }
    oSKAcommon::SubGroupList groups;
    if (m_ConfigAdapter.getSysParamGroups(group, groups) != 0) {
      m_WalkSteps.push_back(
          {true, FormatDiagnostic("Failed to getSysParamGroups! The path is :%s\n", path), {}});
      return false;
    }
    levels.push_back({std::move(groups), 0, path.size(), prefix.size()});
    return true;
  };

  const oSKAcommon::ConfigGroup root = m_ConfigAdapter.findGroup(path);
  walked.insert(root);
  if (!enter(root)) return 0;
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.groups.size()) {
      levels.pop_back();
      continue;
    }
    const oSKAcommon::ConfigSubGroup& sub = level.groups[level.next++];
    // A name made of nothing but "/" (or empty) addresses the same group
    // again: the walk fails at it instead of walking its parent once more.
    const bool addressable = sub.name.find_first_not_of('/') != std::string::npos;
    if (addressable && !sub.group.isNull() && !walked.insert(sub.group).second) continue;
    path.resize(level.pathLength);
    prefix.resize(level.prefixLength);
    path += '/';
    path += sub.name;
    prefix += sub.name;
    prefix += '/';
    if (!addressable || !enter(sub.group)) {
      m_WalkSteps.push_back(
          {true, FormatDiagnostic("Failed to recursionFindSubGroup! The path is :%s\n", path), {}});
      // The enclosing levels below the first report themselves; processXml
      // reports the root.
      for (size_t i = levels.size() - 1; i >= 1; --i) {
        m_WalkSteps.push_back(
            {true,
             FormatDiagnostic("Failed to recursionFindSubGroup! The path is :%s\n",
                              path.substr(0, std::min(levels[i].pathLength, kDiagnosticSize))),
             {}});
      }
      return 0;
    }
  }
  return 1;
}

void oSkaInitResMgr() { oSkaResMgr::Instance(); }

int oSkaAddResFile(const std::string& fileName) {
  oSkaResMgr* registry = oSkaResMgr::Instance();
  return registry == nullptr ? 0 : registry->AddResFile(fileName);
}

int oSkaAddResFileWithAbsolute(const std::string& path) {
  oSkaResMgr* registry = oSkaResMgr::Instance();
  return registry == nullptr ? 0 : registry->AddResFileWithAbsolute(path);
}

int oSkaRemoveResFile(const std::string& fileName) {
  oSkaResMgr* registry = oSkaResMgr::Instance();
  return registry == nullptr ? 0 : registry->RemoveResFile(fileName);
}

int oSkaRemoveResFileWithAbsolute(const std::string& path) {
  oSkaResMgr* registry = oSkaResMgr::Instance();
  return registry == nullptr ? 0 : registry->RemoveResFileWithAbsolute(path);
}

int oSkaRemoveAllResFile() {
  oSkaResMgr* registry = oSkaResMgr::Instance();
  return registry == nullptr ? 0 : registry->RemoveAllResFile();
}

std::string* oSkaGetResString(const std::string& key) {
  oSkaResMgr* registry = oSkaResMgr::Instance();
  return registry == nullptr ? nullptr : registry->GetResString(key);
}

std::string* oSkaGetResString(const std::string& key, std::string& fallback) {
  oSkaResMgr* registry = oSkaResMgr::Instance();
  return registry == nullptr ? nullptr : registry->GetResString(key, fallback);
}

void DestroyResMgr() { oSkaResMgr::Destroy(); }
