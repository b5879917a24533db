// The resource string registry: one process-wide map from key strings to
// value strings, fed at run time from resource files that callers add and
// remove, by name below OSKA_ROOT/etc/conf/locale/<language>/ or by path.
//
//   oSkaAddResFile("alarm.properties");       // key=value lines
//   oSkaAddResFile("alarm.xml");              // keys "/<root group>/<group>/<name>"
//   std::string fallback = "?";
//   const std::string* text = oSkaGetResString("link.down", fallback);
//
// A path of at least 5 characters ending in ".xml" (lower case) is read as
// XML, every other path as text. Adding never overwrites a key; removing a
// file erases every key the file defines now, whichever file supplied it.
// Diagnostics go to oSkaOutputString(text, 1, 1).
//
// Thread safety: every operation but Destroy() may be called from several
// threads at once; loads and unloads are not atomic (lookups meanwhile see
// part of a file). Destroy()/DestroyResMgr() are not guarded: they must not
// overlap any other use of the registry. Should a registry lock ever fail
// to be taken, lookups answer as for a missing key and the file operations
// (RemoveAllResFile included) return 0.
//
// Ownership: GetResString() returns the map's own string, valid and
// unchanged until its entry is erased (a remove, RemoveAllResFile or
// Destroy); a caller must not use it while another thread may erase that
// entry. The fallback form returns the fallback's own address on a miss.
#ifndef COMMON_CLIENT_REGISTRY_OSKARESMGR_H_
#define COMMON_CLIENT_REGISTRY_OSKARESMGR_H_

#include <atomic>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <ace/Thread_Mutex.h>

#include "platform/export.h"
#include "platform/xmlutil.h"

class COMMON_CLIENT_API oSkaResMgr {
 public:
  // The single registry, created (empty) on the first call.
  static oSkaResMgr* Instance();

  // Frees the registry and everything in it; the next Instance() makes a
  // new, empty one.
  static void Destroy();

  // Adds the file `fileName` of the current language's directory. 1 or 0.
  int AddResFile(const std::string& fileName);
  // Adds the file at `path`: 1 when it was read (text) or walked completely
  // (XML), else 0.
  int AddResFileWithAbsolute(const std::string& path);

  // Erases the keys that the named file defines now. 1 or 0.
  int RemoveResFile(const std::string& fileName);
  int RemoveResFileWithAbsolute(const std::string& path);

  // Empties the registry; always 1.
  int RemoveAllResFile();

  // The stored value of `key`, or null.
  std::string* GetResString(const std::string& key);
  // The stored value of `key`, or &fallback.
  std::string* GetResString(const std::string& key, std::string& fallback);

  // Writes every entry to standard output in byte-wise key order.
  void PrintResMap();

  oSkaResMgr(const oSkaResMgr&) = delete;
  oSkaResMgr& operator=(const oSkaResMgr&) = delete;

 private:
  oSkaResMgr();
  ~oSkaResMgr();

  // Lets the registry's tests read the file list, which nothing public shows.
  friend class oSkaResMgrTestPeer;

  // One effect of an XML walk. The walk runs under m_AdapterMutex and only
  // records its effects; processXml() replays them in walk order once the
  // adapter lock is released, since a merge needs m_ResMutex and the two
  // locks are never held together.
  struct WalkStep {
    bool isDiagnostic;
    std::string diagnostic;  // the formatted text of a diagnostic step
    // A merge step's entries (key, value), added or erased as the walk's
    // flag says.
    std::vector<std::pair<std::string, std::string>> entries;
  };

  // The XML walk: a non-zero flag adds, zero removes. 1 or 0.
  int processXml(const std::string& path, int flag);
  int recursionProcessSubGroup(const std::string& groupPath, std::string keyPrefix, int flag);

  // m_ResMutex guards m_ResStrMap and m_ResFileList, in short stretches; it
  // is never held while a file is read or m_ConfigAdapter is called.
  // m_AdapterMutex serialises the XML walks on m_ConfigAdapter, from init to
  // the end of the walk. The two are never held together, nor with
  // m_MutexForInstance.
  std::map<std::string, std::string> m_ResStrMap;
  std::list<std::string> m_ResFileList;
  ACE_Thread_Mutex m_ResMutex;
  oSKAcommon::ConfigAdapter m_ConfigAdapter;
  ACE_Thread_Mutex m_AdapterMutex;
  // Guarded by m_AdapterMutex: the steps of the walk in progress.
  std::vector<WalkStep> m_WalkSteps;

  // Set under m_MutexForInstance; tested once without it.
  static std::atomic<oSkaResMgr*> m_pResMgr;
  static ACE_Thread_Mutex m_MutexForInstance;
};

COMMON_CLIENT_API void oSkaInitResMgr();
COMMON_CLIENT_API int oSkaAddResFile(const std::string& fileName);
COMMON_CLIENT_API int oSkaAddResFileWithAbsolute(const std::string& path);
COMMON_CLIENT_API int oSkaRemoveResFile(const std::string& fileName);
COMMON_CLIENT_API int oSkaRemoveResFileWithAbsolute(const std::string& path);
COMMON_CLIENT_API int oSkaRemoveAllResFile();
// Null on a miss.
COMMON_CLIENT_API std::string* oSkaGetResString(const std::string& key);
// &fallback on a miss; null (not the fallback) when there is no registry.
COMMON_CLIENT_API std::string* oSkaGetResString(const std::string& key, std::string& fallback);
COMMON_CLIENT_API void DestroyResMgr();

#endif  // COMMON_CLIENT_REGISTRY_OSKARESMGR_H_
