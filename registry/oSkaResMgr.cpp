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
#include "registry/xmlwalk.h"

namespace {

using registry_internal::kDiagnosticSize;
using registry_internal::kLineBufferSize;
using registry_internal::kMaxKeyPart;
using registry_internal::kMaxValue;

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
  path = root + "/" + registry_internal::kResourceDir + "/" + language + "/" + fileName;
  return true;
}

}  // namespace

namespace registry_internal {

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

}  // namespace registry_internal

using registry_internal::isXmlResPath;
using registry_internal::readResLine;
using registry_internal::xmlKeyPrefix;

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

namespace {

// Runs under m_AdapterMutex (taken by processXml): records each group's
// parameters and the walk's diagnostics as steps instead of applying them;
// processXml applies them as its flag says, so the walk itself needs no flag.
// On a failure every enclosing level below the root reports the sub-group
// that failed, innermost first; processXml reports the root.
template <typename Step>
class RecordingVisitor : public registry_internal::XmlWalkVisitor {
 public:
  explicit RecordingVisitor(std::vector<Step>& steps) : steps_(steps) {}

  // A group's parameters are one merge step; a group without any has none.
  void enterGroup(const std::string& /*path*/, const std::string& /*name*/) override {
    merging_ = false;
  }
  void param(const std::string& /*name*/, std::string& key, std::string& value) override {
    if (!merging_) steps_.push_back(Step{false, std::string(), {}});
    merging_ = true;
    steps_.back().entries.emplace_back(std::move(key), std::move(value));
  }
  bool failed(registry_internal::XmlWalkFailure why, const std::string& path,
              const std::string& /*name*/, std::size_t depth,
              const std::vector<std::size_t>& enclosing) override {
    if (why == registry_internal::XmlWalkFailure::kParamsUnreadable) {
      Diagnostic(FormatDiagnostic("Failed to getAllSysParam! The path is :%s\n", path));
    } else if (why == registry_internal::XmlWalkFailure::kGroupsUnreadable) {
      Diagnostic(FormatDiagnostic("Failed to getSysParamGroups! The path is :%s\n", path));
    }
    if (depth == 0) return false;
    Diagnostic(FormatDiagnostic("Failed to recursionFindSubGroup! The path is :%s\n", path));
    for (std::size_t length : enclosing) {
      Diagnostic(FormatDiagnostic("Failed to recursionFindSubGroup! The path is :%s\n",
                                  path.substr(0, std::min(length, kDiagnosticSize))));
    }
    return false;
  }

 private:
  void Diagnostic(std::string text) { steps_.push_back(Step{true, std::move(text), {}}); }

  std::vector<Step>& steps_;
  bool merging_ = false;
};

}  // namespace

int oSkaResMgr::recursionProcessSubGroup(const std::string& groupPath, std::string /*keyPrefix*/,
                                         int /*flag*/) {
  RecordingVisitor<WalkStep> recorder(m_WalkSteps);
  const bool walked = registry_internal::WalkXmlGroups(m_ConfigAdapter, groupPath, recorder);
  return walked ? 1 : 0;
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
