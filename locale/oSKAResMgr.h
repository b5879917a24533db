// The locale resource table: named groups of key/value strings read from a
// locale configuration file of the current language, and a bounded
// printf-style formatter.
//
//   oSKAcommon::oSKAResMgr* res = oSKAcommon::oSKAResMgr::instance();
//   if (res->initialize("common.xml")) {
//     std::string label = res->getResource("buttons", "ok");
//   }
//
// initialize() reads OSKA_ROOT/platform/conf/locale/<language>/<file>, where
// <language> is the current language; it only adds groups whose names are
// new and never undoes what it added.
//
// Thread safety: initialize() and the lookups may be called from several
// threads at once; lookups see the table from before or after a whole
// initialize(). The first instance() call is safe against concurrent first
// calls. destory() is not guarded: it must not overlap any other use of the
// table. formatMessage() needs no object.
//
// Ownership: every result is a copy; the caller holds no reference into the
// table.
#ifndef COMMON_CLIENT_LOCALE_OSKARESMGR_H_
#define COMMON_CLIENT_LOCALE_OSKARESMGR_H_

#include <atomic>
#include <map>
#include <string>

#include <ace/RW_Thread_Mutex.h>
#include <ace/Thread_Mutex.h>

#include "platform/export.h"

namespace oSKAcommon {

class COMMON_CLIENT_API oSKAResMgr {
 public:
  oSKAResMgr();
  ~oSKAResMgr();
  oSKAResMgr(const oSKAResMgr&) = delete;
  oSKAResMgr& operator=(const oSKAResMgr&) = delete;

  // The single table, created (empty) on the first call.
  static oSKAResMgr* instance();

  // Destroys the single table, if any; a later instance() makes a new one.
  // Takes no lock: no other thread may use the table meanwhile.
  static void destory();

  // Loads the locale file `fileName` of the current language. True when
  // every step succeeded; groups stored before a failure stay. False, with
  // nothing read, when the table cannot be locked.
  bool initialize(const std::string& fileName);

  // The value of `key` in `group`, or "" when either is missing.
  std::string getResource(const std::string& group, const std::string& key);

  // getResource() widened.
  std::wstring getResourceW(const std::string& group, const std::string& key);

  // The formatted text, cut to at most 4095 bytes (and at a zero byte); ""
  // for a null format.
  static std::string formatMessage(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 1, 2)))
#endif
      ;

 private:
  // m_RWLock guards m_ResMap: initialize() writes, lookups read. Lock
  // order: m_RWLock before the catalogue facade's inst_mutex_.
  ACE_RW_Thread_Mutex m_RWLock;
  std::map<std::string, std::map<std::string, std::string>> m_ResMap;

  // Set under m_InstanceMutex by the first instance(); read without it.
  static std::atomic<oSKAResMgr*> m_pInstance;
  static ACE_Thread_Mutex m_InstanceMutex;
};

}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_LOCALE_OSKARESMGR_H_
