// Shared fixture of the registry tests: a temporary OSKA_ROOT, the language
// en_US, the diagnostics collected, and a peer that reads the registry's
// table and file list under its lock.
#ifndef COMMON_CLIENT_TESTS_REGISTRY_REGISTRY_FIXTURE_H_
#define COMMON_CLIENT_TESTS_REGISTRY_REGISTRY_FIXTURE_H_

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>
#include <vector>

#include <ace/Guard_T.h>

#include "registry/oSkaResMgr.h"
#include "testutil/testutil.h"

class oSkaResMgrTestPeer {
 public:
  static std::map<std::string, std::string> Entries() {
    oSkaResMgr* registry = oSkaResMgr::Instance();
    ACE_Guard<ACE_Thread_Mutex> guard(registry->m_ResMutex);
    return registry->m_ResStrMap;
  }
  static std::list<std::string> Files() {
    oSkaResMgr* registry = oSkaResMgr::Instance();
    ACE_Guard<ACE_Thread_Mutex> guard(registry->m_ResMutex);
    return registry->m_ResFileList;
  }
};

using Entries = std::map<std::string, std::string>;
using Files = std::list<std::string>;

class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest() : root_("OSKA_ROOT", dir_.path()), language_("OSKA_LANGUAGE", "en_US") {}
  ~RegistryTest() override { DestroyResMgr(); }

  // Writes a resource file into the directory of `language` and returns its
  // full path.
  std::string WriteLocale(const std::string& name, const std::string& contents,
                          const std::string& language = "en_US") {
    return dir_.write("etc/conf/locale/" + language + "/" + name, contents);
  }

  // The texts passed to oSkaOutputString so far; each must come with 1, 1.
  std::vector<std::string> Diagnostics() {
    std::vector<std::string> texts;
    for (const auto& record : output_.records()) {
      EXPECT_EQ(1, record.a) << record.text;
      EXPECT_EQ(1, record.b) << record.text;
      texts.push_back(record.text);
    }
    return texts;
  }

  testutil::TempDir dir_;
  testutil::ScopedEnv root_;
  testutil::ScopedEnv language_;
  testutil::OutputCollector output_;
};

#endif  // COMMON_CLIENT_TESTS_REGISTRY_REGISTRY_FIXTURE_H_
