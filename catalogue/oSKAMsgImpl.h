// The message catalogue's implementation: one module table and the loading
// and lookups on it. The facade owns one; a component may own others, each
// with its own table and table lock, all sharing the one lookup lock.
//
// Thread safety: as the facade (oSKAMsg.h). Ownership of results: as the
// facade.
#ifndef COMMON_CLIENT_CATALOGUE_OSKAMSGIMPL_H_
#define COMMON_CLIENT_CATALOGUE_OSKAMSGIMPL_H_

#include <map>
#include <string>

#include <ace/Thread_Mutex.h>

#include "catalogue/msgcodes.h"
#include "platform/export.h"
#include "platform/oSKAStub.hh"
#include "platform/xmlutil.h"

namespace oSKAcommon {

class COMMON_CLIENT_API oSKAMsgImpl {
 public:
  oSKAMsgImpl();
  virtual ~oSKAMsgImpl();
  oSKAMsgImpl(const oSKAMsgImpl&) = delete;
  oSKAMsgImpl& operator=(const oSKAMsgImpl&) = delete;

  int init(const std::string& moduleName, const std::string& path, bool isSync);
  std::string getMsg(const std::string& tagPath, const std::string& msgName);
  int sgetMsg(const char* tagPath, const char* msgName, wchar_t*& text);
  int wgetMsg(const wchar_t* tagPath, const wchar_t* msgName, wchar_t*& text);
  int getMsg(const char* tagPath, const char* msgName, char*& text);
  int getMsgSeq(const std::string& tagPath, ParamList*& list);
  int getMsgGroups(const std::string& tagPath, StringSeq_out groups);

 protected:
  // Parses one message file into `document`. 0 or 5002.
  static int loadXML(const std::string& path, DOM_Document& document);

  // Checks the arguments and picks the module; the caller holds both
  // mutexes. 0, 5003, 5007 or 5022; `text` always holds a string after.
  int msgTranslate(const char* tagPath, const char* msgName, CORBA::String_out text);

  // Finds the message in `document`. 0, 5003 or 5007; `text` always holds
  // a string after.
  static int msgTranslateImpl(const char* tagPath, const char* msgName, CORBA::String_out text,
                              DOM_Document document);

 private:
  // Guarded by table_mutex_. Lock order: the lookup mutex (file-level, shared
  // by all objects) before table_mutex_; init() takes table_mutex_ alone.
  std::map<std::string, DOM_Document> modules_;
  ACE_Thread_Mutex table_mutex_;
};

}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_CATALOGUE_OSKAMSGIMPL_H_
