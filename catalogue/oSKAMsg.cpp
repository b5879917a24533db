// The catalogue facade: the process-wide singleton and its forwarding.

#include "catalogue/oSKAMsg.h"

#include <ace/Guard_T.h>

#include "catalogue/oSKAMsgImpl.h"
#include "platform/globalutil.h"

namespace oSKAcommon {

// Static construction order inside the library is fixed by the object order
// of common_client: inst_mutex_ is built first.
std::atomic<oSKAMsg*> oSKAMsg::instance_{nullptr};
ACE_Thread_Mutex oSKAMsg::inst_mutex_;

oSKAMsg* oSKAMsg::instance() {
  oSKAMsg* current = instance_.load(std::memory_order_acquire);
  if (current != nullptr) return current;

  ACE_Guard<ACE_Thread_Mutex> guard(inst_mutex_);
  if (guard.locked()) {
    current = instance_.load(std::memory_order_relaxed);
    if (current == nullptr) {
      current = new oSKAMsg();
      instance_.store(current, std::memory_order_release);
    }
    return current;
  }

  // The creation mutex is unusable: still hand out exactly one facade. The
  // first thread to publish its object wins; the others drop theirs.
  oSKAMsg* created = new oSKAMsg();
  oSKAMsg* expected = nullptr;
  if (instance_.compare_exchange_strong(expected, created, std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
    return created;
  }
  delete created;
  return expected;
}

oSKAMsg::oSKAMsg() : impl_(new oSKAMsgImpl()) {}

oSKAMsg::~oSKAMsg() { delete impl_; }

int oSKAMsg::init(const std::string& moduleName, const std::string& path, bool isSync) {
  return impl_->init(moduleName, path, isSync);
}

std::string oSKAMsg::getMsg(const std::string& tagPath, const std::string& msgName) {
  return impl_->getMsg(tagPath, msgName);
}

int oSKAMsg::sgetMsg(const char* tagPath, const char* msgName, wchar_t*& text) {
  return impl_->sgetMsg(tagPath, msgName, text);
}

int oSKAMsg::wgetMsg(const wchar_t* tagPath, const wchar_t* msgName, wchar_t*& text) {
  return impl_->wgetMsg(tagPath, msgName, text);
}

int oSKAMsg::getMsg(const char* tagPath, const char* msgName, char*& text) {
  return impl_->getMsg(tagPath, msgName, text);
}

int oSKAMsg::getMsgSeq(const std::string& tagPath, ParamList*& list) {
  return impl_->getMsgSeq(tagPath, list);
}

int oSKAMsg::getMsgGroups(const std::string& tagPath, StringSeq_out groups) {
  return impl_->getMsgGroups(tagPath, groups);
}

std::string oSKAMsg::getLanguage() { return oSKAGlobalUtils::oSKAGetLanguage(); }

}  // namespace oSKAcommon
