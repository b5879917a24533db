#include "locale/oSKAResMgr.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include <ace/Guard_T.h>

#include "catalogue/oSKAMsg.h"
#include "locale/localelimits.h"
#include "platform/TraceClient.h"
#include "platform/commutil.h"
#include "platform/escape.h"
#include "platform/xmlutil.h"

namespace oSKAcommon {

namespace {

// Every trace of this library goes out under the same selector.
constexpr int kTraceSelector = 2;
constexpr _ETraceLevel kFailureLevel = TRACE_LEVEL_ERROR;

using locale_internal::kFormatBufferSize;
using locale_internal::kGroupTag;
using locale_internal::kLocaleDir;

constexpr char kInitFailed[] =
    "oSKAResMgr::initialize init failed, please check resource file exist(%s,%d,%d).";
constexpr char kRootGroupFailed[] = "oSKAResMgr::Failed to getRootGroup(%s,%d,%d)";
constexpr char kGroupsFailed[] =
    "oSKAResMgr::initialize getSysParamGroupsByTag get desc name failed(%s,%d,%d)";
constexpr char kParamsFailed[] = "oSKAResMgr::initialize getAllSysParam failed(%s,%d,%d)";

// Traces a failed loading step: `format` takes the step's object, the
// failed call's result and errno.
void TraceFailure(const char* format, const std::string& subject, int result) {
  // Read before the trace client runs, so its own calls cannot change it.
  const int error = errno;
  TraceClient* client = TraceClient::Instance();
  if (!client->checkValid(kFailureLevel, kTraceSelector)) return;
  // The name or path is escaped, so it cannot forge a trace line.
  ACE_Message_Block* block =
      client->setBody(format, EscapeControls(subject).c_str(), result, error);
  client->trace(kFailureLevel, kTraceSelector, block);
}

}  // namespace

std::atomic<oSKAResMgr*> oSKAResMgr::m_pInstance{nullptr};
ACE_Thread_Mutex oSKAResMgr::m_InstanceMutex;

oSKAResMgr::oSKAResMgr() = default;

oSKAResMgr::~oSKAResMgr() = default;

oSKAResMgr* oSKAResMgr::instance() {
  oSKAResMgr* current = m_pInstance.load(std::memory_order_acquire);
  if (current != nullptr) return current;

  ACE_Guard<ACE_Thread_Mutex> guard(m_InstanceMutex);
  if (!guard.locked()) {
    // Without the mutex, publish a new table only if no other thread has
    // published one meanwhile; the loser's table is dropped.
    oSKAResMgr* created = new oSKAResMgr;
    oSKAResMgr* expected = nullptr;
    if (m_pInstance.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) {
      return created;
    }
    delete created;
    return expected;
  }
  current = m_pInstance.load(std::memory_order_acquire);
  if (current == nullptr) {
    current = new oSKAResMgr;
    m_pInstance.store(current, std::memory_order_release);
  }
  return current;
}

// Deliberately unguarded: the caller makes sure that no other thread uses
// the table, or calls instance(), while it is destroyed.
void oSKAResMgr::destory() { delete m_pInstance.exchange(nullptr, std::memory_order_acq_rel); }

bool oSKAResMgr::initialize(const std::string& fileName) {
  // One writer for the whole load, so lookups never see half of it.
  ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(m_RWLock);
  if (!guard.locked()) return false;

  ConfigAdapter adapter;
  // Takes the facade's inst_mutex_ under m_RWLock; nothing takes them the
  // other way round.
  const std::string language = oSKAMsg::instance()->getLanguage();
  const std::string root = oSKACommonUtils::oSKAgetenv("OSKA_ROOT");
  const std::string path = root + "/" + kLocaleDir + "/" + language + "/" + fileName;

  int result = adapter.init(path);
  if (result != 0) {
    TraceFailure(kInitFailed, path, result);
    return false;
  }

  std::string rootName;
  std::string rootDesc;
  ParamPairList rootParams;
  result = adapter.getRootGroup(rootName, rootDesc, rootParams);
  if (result != 0) {
    TraceFailure(kRootGroupFailed, rootName, result);
    return false;
  }

  const std::string prefix = locale_internal::groupPrefix(rootName);
  // Each group is read through the node the listing hands out, as prefix +
  // its name addresses it, rather than by a search from the root per group.
  SubGroupList groups;
  result = adapter.getSysParamGroupsByTag(adapter.findGroup(prefix), kGroupTag, groups);
  if (result != 0) {
    TraceFailure(kGroupsFailed, prefix, result);
    return false;
  }

  for (ConfigSubGroup& group : groups) {
    ParamPairList params;
    result = adapter.getAllSysParam(group.group, params);
    if (result != 0) {
      // Groups stored by earlier rounds stay in the table.
      TraceFailure(kParamsFailed, group.name, result);
      return false;
    }
    // A group already in the table keeps its keys; the new ones are dropped.
    if (m_ResMap.count(group.name) != 0) continue;
    std::map<std::string, std::string> keys;
    for (PARAMPAIR& param : params) keys[param.name] = std::move(param.value);
    m_ResMap.emplace(std::move(group.name), std::move(keys));
  }
  return true;
}

std::string oSKAResMgr::getResource(const std::string& group, const std::string& key) {
  ACE_Read_Guard<ACE_RW_Thread_Mutex> guard(m_RWLock);
  if (!guard.locked()) return std::string();
  auto groupIt = m_ResMap.find(group);
  if (groupIt == m_ResMap.end()) return std::string();
  auto keyIt = groupIt->second.find(key);
  if (keyIt == groupIt->second.end()) return std::string();
  return keyIt->second;
}

std::wstring oSKAResMgr::getResourceW(const std::string& group, const std::string& key) {
  // Widened after getResource() has let the lock go.
  return oSKACommonUtils::STR2WSTR(getResource(group, key));
}

std::string oSKAResMgr::formatMessage(const char* format, ...) {
  // Nothing to format; vsnprintf must never see a null format.
  if (format == nullptr) return std::string();
  char buffer[kFormatBufferSize] = {};
  va_list args;
  va_start(args, format);
  const int written = vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  // A text that filled the buffer, or a formatter failure, may leave the
  // last byte set: cut there.
  if (written < 0 || static_cast<size_t>(written) >= sizeof(buffer)) {
    buffer[kFormatBufferSize - 1] = '\0';
  }
  return std::string(buffer);
}

}  // namespace oSKAcommon
