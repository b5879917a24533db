// The main window: title, menus, toolbar, status line and dialogs.
#include <cstdio>
#include <string>

#include "texts.h"

namespace netmap {

void BuildMenus() {
  // Both files are registered before the first lookup, since the keys below are looked up among
  // the files added so far.
  oSkaAddResFile("ui.properties");
  oSkaAddResFile("ui.xml");
  std::printf("%s\n", oSkaGetResString("app.title")->c_str());
  std::printf("%s\n", oSkaGetResString("menu.file")->c_str());
  std::printf("%s\n", oSkaGetResString("menu.file.open")->c_str());
  std::printf("%s\n", oSkaGetResString("menu.file.exit")->c_str());
  // The help menu is gone:
  //   std::printf("%s\n", oSkaGetResString("menu.help")->c_str());
  std::fputs("menus built without oSkaGetResString(\"menu.help\")\n", stderr);
}

void BuildToolbar() {
  oSkaResMgr* res = oSkaResMgr::Instance();
  // These keys are slash-separated paths, unlike the dotted keys of the menus. The results are
  // dropped; the calls only perform the lookups.
  res->GetResString("/res/toolbar/zoomIn");
  res->GetResString("/res/toolbar/zoomOut");
  res->GetResString("/res/toolbar/refresh");
  res->GetResString("/res/tooltips/map");
  res->GetResString("/res/tooltips/node/router");
  res->GetResString("/res/version");
}

std::string StatusLine(bool connected, const char* host) {
  // The disconnected text has no placeholder to fill and `host` is not read on this path. When
  // connected, the resource string itself is the format that `host` goes into.
  if (!connected) return *oSkaGetResString("status.disconnected");
  return oSKAcommon::oSKAResMgr::formatMessage(oSkaGetResString("status.connected")->c_str(), host);
}

std::string DeleteQuestion(int count) {
  return oSKAcommon::oSKAResMgr::formatMessage(oSkaGetResString("dialog.delete")->c_str(), count);
}

}  // namespace netmap
