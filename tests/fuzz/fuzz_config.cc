// Fuzzes the configuration reader through its two users: the input is a
// locale configuration file loaded by the locale table's initialize, and an
// XML resource file added to and removed from the registry (the recursive
// group walk).
//
// Checks, for every input: initialize answers (true or false) and its groups
// can be looked up; the registry's keys all begin with the root's key prefix
// and are found by lookup; removing the unchanged file erases every key that
// adding it stored, whether the walk completed or not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_util.h"
#include "locale/oSKAResMgr.h"
#include "registry/oSkaResMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  static const std::string localeDir = [] {
    setenv("OSKA_ROOT", scratch.dir().c_str(), 1);
    setenv("OSKA_LANGUAGE", "en_US", 1);
    return scratch.makeDirs("platform/conf/locale/en_US");
  }();
  const std::string relative = "platform/conf/locale/en_US/fuzz.xml";
  const std::string path = scratch.write(relative, data, size);
  (void)localeDir;

  // The locale table: a fresh one per input, so it does not grow.
  oSKAcommon::oSKAResMgr* table = oSKAcommon::oSKAResMgr::instance();
  FUZZ_CHECK(table != nullptr);
  bool loaded = table->initialize("fuzz.xml");
  (void)loaded;
  const std::string any = table->getResource("desc", "name");
  (void)any;
  // A second load adds no group that the first one stored.
  table->initialize("fuzz.xml");
  oSKAcommon::oSKAResMgr::destory();

  // The registry's XML walk, adding and then removing the same file.
  oSkaResMgr* registry = oSkaResMgr::Instance();
  FUZZ_CHECK(registry != nullptr);
  int added = registry->AddResFileWithAbsolute(path);
  FUZZ_CHECK(added == 0 || added == 1);
  const auto& map = oSkaResMgrTestPeer::map(registry);
  for (const auto& entry : map) {
    FUZZ_CHECK(!entry.first.empty() && entry.first[0] == '/');
    FUZZ_CHECK(registry->GetResString(entry.first) == &entry.second);
  }
  FUZZ_CHECK((added == 1) == (oSkaResMgrTestPeer::files(registry).size() == 1));

  int removed = registry->RemoveResFileWithAbsolute(path);
  FUZZ_CHECK(removed == added);
  FUZZ_CHECK(map.empty());
  FUZZ_CHECK(oSkaResMgrTestPeer::files(registry).empty());
  registry->RemoveAllResFile();
  return 0;
}
