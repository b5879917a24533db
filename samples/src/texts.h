// Where the client finds its texts.
#ifndef NETMAP_TEXTS_H_
#define NETMAP_TEXTS_H_

#include <string>

#include "catalogue/oSKAMsg.h"
#include "locale/oSKAResMgr.h"
#include "registry/oSkaResMgr.h"

namespace netmap {

// The resource string of `key`, or the key itself when no file has it. Its
// callers pass the key through, so `oska refs --verbose` lists this call as
// not checked.
inline std::string Label(const std::string& key) {
  std::string fallback = key;
  return *oSkaGetResString(key, fallback);
}

// A declaration of our own by the library's name is no lookup.
std::string getMsg(const std::string& tagPath, const std::string& msgName);

}  // namespace netmap

#endif  // NETMAP_TEXTS_H_
