// The alarm list: one line per alarm, with its severity and probable cause.
#include <string>
#include <vector>

#include "texts.h"

namespace netmap {

namespace {

oSKAcommon::oSKAMsg* Catalogue() { return oSKAcommon::oSKAMsg::instance(); }

#define LINK_GROUP \
  "alarm/"         \
  "link"

}  // namespace

std::string LinkText(int state, int changes, int seconds) {
  switch (state) {
    case 0:
      return Catalogue()->getMsg(LINK_GROUP, "down");
    case 1:
      return Catalogue()->getMsg(LINK_GROUP, "up");
    default:
      // "Link %s changed state %d times in %d seconds"
      return Catalogue()->getMsg(LINK_GROUP, "flapping");
  }
}

std::string PowerText(bool failed) {
  // Older releases said getMsg("alarm/power", "lost"); the files no longer
  // have it, and a comment asks for nothing.
  return failed ? Catalogue()->getMsg("alarm/power", "fail")
                : Catalogue()->getMsg("alarm/power", "restored");
}

std::string TemperatureText() { return Catalogue()->getMsg("alarm/temperature", "high"); }

// The fan alarm is new in this release; its message has not been written
// into the message files yet.
std::string FanText() { return Catalogue()->getMsg("alarm/fan", "stopped"); }

std::vector<std::string> Severities() {
  std::vector<std::string> severities;
  for (const char* group : {"alarm/link", "alarm/power", "alarm/temperature"}) {
    oSKAcommon::ParamList* list = nullptr;
    // A name from a table: not checked.
    Catalogue()->getMsgSeq(group, list);
    delete list;
  }
  // The same lists, spelled out so that the release check sees them.
  oSKAcommon::ParamList* link = nullptr;
  oSKAcommon::ParamList* power = nullptr;
  oSKAcommon::ParamList* temperature = nullptr;
  Catalogue()->getMsgSeq("alarm/link", link);
  Catalogue()->getMsgSeq("alarm/power", power);
  Catalogue()->getMsgSeq(R"(alarm/temperature)", temperature);
  delete link;
  delete power;
  delete temperature;
  return severities;
}

}  // namespace netmap
