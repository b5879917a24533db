// The message catalogue's implementation: one module table and the loading
// and lookups on it. The facade owns one; a component may own others, each
// with its own table and table lock.
//
// Each loaded document is indexed when it is loaded; the lookups read the
// index, never the document. msgTranslateImpl, msgSeqImpl and msgGroupsImpl
// are the document walks the index stands for: a derived class may call them
// on documents of its own and gets the same answers as the lookups.
//
// Thread safety: as the facade (oSKAMsg.h). Ownership of results: as the
// facade.
#ifndef COMMON_CLIENT_CATALOGUE_OSKAMSGIMPL_H_
#define COMMON_CLIENT_CATALOGUE_OSKAMSGIMPL_H_

#include <memory>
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

  // Checks the arguments, picks the module and looks the message up in its
  // index, as the public forms do: without a lock, waiting only for an init
  // that runs on this table. 0, 5003, 5007 or 5022; `text` always holds a
  // string after.
  int msgTranslate(const char* tagPath, const char* msgName, CORBA::String_out text);

  // Finds the message by walking `document`. 0, 5003 or 5007; `text` always
  // holds a string after.
  static int msgTranslateImpl(const char* tagPath, const char* msgName, CORBA::String_out text,
                              DOM_Document document);

  // The parameter and group lists by walking `document`, appended to `list`
  // and `names`: 0, 5003 for a path not in the document, 5022 for a
  // designated node without child nodes or an empty path.
  static int msgSeqImpl(const std::string& tagPath, DOM_Document document, ParamList& list);
  static int msgGroupsImpl(const std::string& tagPath, DOM_Document document, StringSeq& names);

 private:
  struct Snapshot;
  struct Table;
  // What one lookup reads, for the lookup's scope: the current snapshot, or,
  // while an init runs, the one it publishes (waited for on table_mutex_).
  class View;

  // The module table, published as immutable snapshots: init replaces the
  // snapshot under table_mutex_ and frees the old one once no lookup reads
  // it; lookups read it without any lock or shared write.
  std::unique_ptr<Table> table_;
  // Held by init for its whole run, parse and index build included; taken by
  // a lookup only to wait for a running init.
  ACE_Thread_Mutex table_mutex_;
};

}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_CATALOGUE_OSKAMSGIMPL_H_
