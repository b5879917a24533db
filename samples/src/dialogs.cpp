// Dialog buttons, units and date formats from the locale table.
#include <string>

#include "texts.h"

namespace netmap {

std::string ButtonRow() {
  oSKAcommon::oSKAResMgr* table = oSKAcommon::oSKAResMgr::instance();
  // Units and Stamp ask the same instance without initializing it, so within these functions the
  // table's file is named here alone.
  table->initialize("common.xml");
  return table->getResource("buttons", "ok") + " | " + table->getResource("buttons", "cancel") +
         " | " + table->getResource("buttons", "apply");
}

std::wstring Units() {
  oSKAcommon::oSKAResMgr* table = oSKAcommon::oSKAResMgr::instance();
  // The wide lookup returns std::wstring, so the separator has to be a wide literal as well.
  return table->getResourceW("units", "bandwidth") + L", " +
         table->getResourceW("units", "temperature");
}

std::string Stamp() {
  oSKAcommon::oSKAResMgr* table = oSKAcommon::oSKAResMgr::instance();
  return table->getResource("formats", "date") + " " + table->getResource("formats", "time");
}

}  // namespace netmap
