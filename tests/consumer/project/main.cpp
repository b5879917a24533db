// A host program that links the installed library and touches each
// service, the CORBA types and the platform layer's sinks.
#include <cstdio>
#include <memory>
#include <string>

#include "catalogue/msgcodes.h"
#include "catalogue/oSKAMsg.h"
#include "locale/oSKAResMgr.h"
#include "platform/TraceClient.h"
#include "platform/oskataskmgr.h"
#include "registry/oSkaResMgr.h"

// Walks through the library's services in turn and gives each unexpected result its own exit code,
// 1 to 7, so the status alone names the step that failed. The counting sinks go in before the
// calls whose reports they count, or those reports would be missed. The failures of the message
// load and the resource file are the expected results here.
int main() {
  oSKAcommon::oSKAMsg* msg = oSKAcommon::oSKAMsg::instance();
  if (msg->getLanguage().empty()) return 1;

  int traces = 0;
  oSKAcommon::TraceClient::Instance()->setSink(
      [&traces](int, int, const std::string&) { ++traces; });
  oSKAcommon::TraceClient::Instance()->setMinLevel(0);
  if (msg->init("consumer", "", false) != oSKAcommon::kMsgLoadFailed) return 2;
  if (traces == 0) return 3;

  oSKAcommon::ParamList* list = nullptr;
  msg->getMsgSeq("consumer/x", list);
  // The pointer starts null, so deleting is harmless if the call stores nothing; whatever it
  // stores is freed here.
  std::unique_ptr<oSKAcommon::ParamList> owned(list);
  oSKAcommon::StringSeq* groups = nullptr;
  msg->getMsgGroups("consumer/x", groups);
  std::unique_ptr<oSKAcommon::StringSeq> owned_groups(groups);

  int outputs = 0;
  oSkaSetOutputSink([&outputs](const std::string&, int, int) { ++outputs; });
  if (oSkaAddResFileWithAbsolute("/nonexistent/consumer.properties") != 0) return 4;
  if (outputs != 1) return 5;
  if (oSkaGetResString("missing") != nullptr) return 6;
  DestroyResMgr();

  if (oSKAcommon::oSKAResMgr::formatMessage("%s-%d", "ok", 1) != "ok-1") return 7;

  std::printf("consumer ok\n");
  return 0;
}
