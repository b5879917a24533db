// The message catalogue's process-wide facade.
//
// A host loads XML message files under module names of its choosing with
// init(), then looks texts, parameter lists and group lists up by tag paths
// whose first segment is the module name. Status codes are in msgcodes.h.
//
//   oSKAcommon::oSKAMsg* msg = oSKAcommon::oSKAMsg::instance();
//   if (msg->init("alarm", "/opt/oska/msg/alarm.xml", false) == 0) {
//     std::string text = msg->getMsg("alarm/link", "down");
//   }
//
// Thread safety: every member but QXFindFiles/QXFindClose may be called from
// several threads at once. Lookups run in parallel and take no lock: each
// reads an immutable index of the documents made by init(). A lookup sees
// one whole loaded document, the one before or the one after any init(),
// never a mixture; one issued while init() runs on the same table waits for
// it and sees what it loaded; a failed reload leaves the old document
// answering. The file search keeps one process-wide, unguarded state:
// callers serialise their use of it.
//
// Lifetime of documents: a lookup holds the table it reads only for its own
// call (every answer is a copy). When init() returns, the document it
// replaced is freed as soon as the lookups that started before it have
// returned, whatever other threads do later: threads that looked up once
// and sleep keep nothing alive. init() waits for those lookups (with no
// lock held), so it may take a little longer while lookups run. A lookup
// may be made from anywhere: from thread_local and static destructors (the
// facade outlives main), on as many objects per thread as the host likes,
// and from a trace sink called inside another lookup; such a sink may call
// init() too, but must not wait for another thread's init(), which waits
// for the lookup the sink runs in. A lookup from a thread whose
// thread_local objects are being destroyed takes a slower path (a short
// lock and a shared count) that answers the same.
//
// Ownership: the facade is never destroyed. Buffers returned through char*&
// and wchar_t*& are new arrays the caller frees with delete[]; lists and
// sequences returned by getMsgSeq/getMsgGroups are the caller's to delete.
// This header alone gives complete ParamList, StringSeq and StringSeq_out.
#ifndef COMMON_CLIENT_CATALOGUE_OSKAMSG_H_
#define COMMON_CLIENT_CATALOGUE_OSKAMSG_H_

#include <atomic>
#include <string>

#include <ace/Thread_Mutex.h>

#include "catalogue/msgcodes.h"
#include "platform/export.h"
#include "platform/finddata.h"
#include "platform/oSKAStub.hh"

// The platform's older spelling of the CORBA string out-argument, kept for
// code written against it.
namespace TAO {
using String_out = CORBA::String_out;
}

namespace oSKAcommon {

class oSKAMsgImpl;

class COMMON_CLIENT_API oSKAMsg {
 public:
  // The singleton, created on the first call; never null.
  static oSKAMsg* instance();

  // Loads (or, with isSync, reloads) the message file at `path` under
  // `moduleName`. 0, or 5002 when the file fails to load (the table is then
  // unchanged), or 5022 when the table cannot be locked.
  int init(const std::string& moduleName, const std::string& path, bool isSync);

  // The message text, or a copy of msgName on any failure.
  std::string getMsg(const std::string& tagPath, const std::string& msgName);

  // 0 and a new wide buffer in `text`, or 5022 with `text` untouched.
  int sgetMsg(const char* tagPath, const char* msgName, wchar_t*& text);

  // As sgetMsg, with wide arguments narrowed to their low 8 bits (at most
  // 255 characters each).
  int wgetMsg(const wchar_t* tagPath, const wchar_t* msgName, wchar_t*& text);

  // 0 and a new narrow buffer in `text`, or 5022 with `text` untouched.
  int getMsg(const char* tagPath, const char* msgName, char*& text);

  // The `param` children of the designated node as a new list in `list`
  // (stored on every result but a lock that cannot be taken, which leaves
  // `list` untouched). 0, 5003 or 5022.
  int getMsgSeq(const std::string& tagPath, ParamList*& list);

  // The names of the other named children as a new sequence, stored on
  // every result. 0, 5003 or 5022.
  int getMsgGroups(const std::string& tagPath, StringSeq_out groups);

  // The current language; touches no table and no lock.
  std::string getLanguage();

  // One entry of `directory` per call ("." and ".." passed over): 0 with
  // `entry` filled, 5022 when none is delivered. Then QXFindClose().
  static int QXFindFiles(const wchar_t* directory, WIN32_FIND_DATAW& entry);

  // Ends the search: non-zero when an open search was closed, else 0.
  static int QXFindClose();

  oSKAMsg(const oSKAMsg&) = delete;
  oSKAMsg& operator=(const oSKAMsg&) = delete;

 private:
  oSKAMsg();
  virtual ~oSKAMsg();

  oSKAMsgImpl* impl_;

  // Set once, under inst_mutex_; read without it afterwards.
  static std::atomic<oSKAMsg*> instance_;
  static ACE_Thread_Mutex inst_mutex_;
};

}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_CATALOGUE_OSKAMSG_H_
