// The network map: devices appear and vanish, each with its icon.
#include <string>

#include "texts.h"

namespace netmap {

std::wstring DeviceAdded(const std::wstring& kind) {
  oSKAcommon::oSKAMsg* msg = oSKAcommon::oSKAMsg::instance();
  wchar_t* text = nullptr;
  if (kind == L"router") {
    msg->wgetMsg(L"topology/router", L"added", text);
  } else if (kind == L"switch") {
    msg->wgetMsg(L"topology/switch", L"added", text);
  } else {
    msg->wgetMsg(L"topology/firewall", L"added", text);
  }
  std::wstring result = text != nullptr ? text : L"";
  delete[] text;
  return result;
}

std::wstring DeviceRemoved(bool router) {
  wchar_t* text = nullptr;
  oSKAcommon::oSKAMsg::instance()->sgetMsg(
      "topology/"
      "router",  // the two kinds the map knows
      "removed", text);
  if (!router) {
    delete[] text;
    text = nullptr;
    oSKAcommon::oSKAMsg::instance()->sgetMsg("topology/switch", "removed", text);
  }
  std::wstring result = text != nullptr ? text : L"";
  delete[] text;
  return result;
}

// Icons: every device node lists its parameters; the node names come from
// the group list, so the parameter lists under "topology" count as used.
void LoadIcons() {
  oSKAcommon::StringSeq* kinds = nullptr;
  oSKAcommon::oSKAMsg::instance()->getMsgGroups("topology", kinds);
  for (CORBA::ULong i = 0; kinds != nullptr && i < kinds->length(); ++i) {
    oSKAcommon::ParamList* icon = nullptr;
    const std::string path = std::string("topology/") + static_cast<const char*>((*kinds)[i]);
    oSKAcommon::oSKAMsg::instance()->getMsgSeq(path, icon);
    delete icon;
  }
  delete kinds;
}

std::string Title(bool empty) {
  char* text = nullptr;
  oSKAcommon::oSKAMsg::instance()->getMsg("topology/map", empty ? "empty" : "title", text);
  delete[] text;
  const std::string title = oSKAcommon::oSKAMsg::instance()->getMsg("topology/map", "title");
  const std::string hint = oSKAcommon::oSKAMsg::instance()->getMsg("topology/map", "empty");
  return empty ? hint : title;
}

}  // namespace netmap
