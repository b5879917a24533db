// Hostile shapes of configuration files for the two walks over groups: the
// registry's XML walk and the locale table's load. Each row runs in a child
// process bounded by a watchdog and an address-space limit, so a walk that
// turns exponential, quadratic or memory-hungry fails the row instead of
// hanging or swapping the machine; the row then checks the keys the walk
// gave. Also: names and paths with control characters reach diagnostics and
// traces escaped, so they cannot forge a line.
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/msgcodes.h"
#include "catalogue/oSKAMsg.h"
#include "locale/oSKAResMgr.h"
#include "platform/oskataskmgr.h"
#include "registry/oSkaResMgr.h"
#include "robustness/hostile_walk_files.h"
#include "testutil/testutil.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HOSTILE_WALK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HOSTILE_WALK_SANITIZED 1
#endif
#endif

namespace {

using oSKAcommon::oSKAMsg;
using oSKAcommon::oSKAResMgr;

// Far above what the linear walks need (well under a second, tens of MiB),
// far below what the faulty ones took.
constexpr unsigned kWatchdogSeconds = 60;
constexpr unsigned long kAddressSpaceBudget = 512ul << 20;

using hostile_walk::Repeat;

#ifndef HOSTILE_WALK_SANITIZED
// The process's mapped address space now, in bytes (0 when unknown).
unsigned long AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    unsigned long kib = 0;
    if (std::sscanf(line.c_str(), "VmSize: %lu kB", &kib) == 1) return kib << 10;
  }
  return 0;
}
#endif

// Runs `body` in a child process under the watchdog and, outside the
// sanitizer builds (whose shadow memory needs the address space), the
// address-space budget on top of what the process maps already. `body`
// answers whether its checks held and prints what did not.
void RunBounded(const std::string& label, const std::function<bool()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0) << label << ": fork failed";
  if (child == 0) {
    alarm(kWatchdogSeconds);
#ifndef HOSTILE_WALK_SANITIZED
    const unsigned long inUse = AddressSpaceInUse();
    if (inUse != 0) {
      const rlimit limit{inUse + kAddressSpaceBudget, inUse + kAddressSpaceBudget};
      setrlimit(RLIMIT_AS, &limit);
    }
#endif
    bool ok = false;
    try {
      ok = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", label.c_str(), e.what());
    }
    std::fflush(nullptr);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child) << label;
  if (WIFSIGNALED(status)) {
    ADD_FAILURE() << label << ": killed by signal " << WTERMSIG(status)
                  << (WTERMSIG(status) == SIGALRM ? " (the watchdog: the walk took too long)"
                                                  : " (out of memory, or a crash)");
  } else {
    EXPECT_EQ(WEXITSTATUS(status), 0) << label << ": checks failed (see the output above)";
  }
}

// A check inside the child: prints the failure and answers false.
bool Check(bool condition, const std::string& what) {
  if (!condition) std::fprintf(stderr, "check failed: %s\n", what.c_str());
  return condition;
}

bool HasValue(const std::string& key, const std::string& value) {
  const std::string* found = oSkaGetResString(key);
  return Check(found != nullptr && *found == value, "key " + key.substr(0, 80) + " = " + value);
}

bool Absent(const std::string& key) {
  return Check(oSkaGetResString(key) == nullptr, "key " + key.substr(0, 80) + " absent");
}

class HostileWalkTest : public ::testing::Test {
 protected:
  HostileWalkTest() : root_("OSKA_ROOT", dir_.path()), language_("OSKA_LANGUAGE", "en_US") {
    oSkaSetOutputSink([](const std::string&, int, int) {});
  }
  ~HostileWalkTest() override {
    oSkaSetOutputSink(nullptr);
    DestroyResMgr();
    oSKAResMgr::destory();
  }

  testutil::TempDir dir_;
  testutil::ScopedEnv root_;
  testutil::ScopedEnv language_;
};

// Symptom: a group named "x/x" resolves two levels down, so every group of a
// chain was walked once for every path that reaches it: 30 levels took 23 s
// and 1 GB. The "x/x" groups' own parameters are never read: their path
// leads elsewhere.
TEST_F(HostileWalkTest, SlashedNamesInAChainWalkEachGroupOnce) {
  constexpr size_t kLevels = 40;
  const std::string path = dir_.write("slashed.xml", hostile_walk::SlashedChain(kLevels));

  RunBounded("slashed chain", [&] {
    bool ok = Check(oSkaAddResFileWithAbsolute(path) == 1, "added");
    for (size_t i = 1; i <= kLevels; ++i) {
      ok &= HasValue("/r/" + Repeat("x/", i) + "p", "v" + std::to_string(i));
      ok &= Absent("/r/" + Repeat("x/", i) + "x/x/q");
    }
    ok &= HasValue("/r/" + Repeat("x/", kLevels + 1) + "p", "bottom");
    ok &= Check(oSkaRemoveResFileWithAbsolute(path) == 1, "removed");
    ok &= Absent("/r/x/p");
    ok &= Absent("/r/" + Repeat("x/", kLevels + 1) + "p");
    return ok;
  });
}

// Symptom: each of many sibling groups was found again by a search from the
// root: 20,000 groups took 17 s in the registry, 11.5 s in the locale table.
TEST_F(HostileWalkTest, ManySiblingGroupsWalkInLinearTime) {
  constexpr size_t kGroups = 40000;
  const std::string resource = dir_.write("siblings.xml", hostile_walk::Siblings(kGroups, "g"));
  testutil::WriteFile(dir_.file("platform/conf/locale/en_US/siblings.xml"),
                      hostile_walk::Siblings(kGroups, "desc"));

  RunBounded("registry siblings", [&] {
    bool ok = Check(oSkaAddResFileWithAbsolute(resource) == 1, "added");
    for (size_t i : {size_t{0}, kGroups / 2, kGroups - 1}) {
      ok &= HasValue("/r/g" + std::to_string(i) + "/p", "Wert " + std::to_string(i));
    }
    ok &= Check(oSkaRemoveResFileWithAbsolute(resource) == 1, "removed");
    ok &= Absent("/r/g0/p");
    return ok;
  });
  RunBounded("locale siblings", [&] {
    oSKAResMgr* table = oSKAResMgr::instance();
    bool ok = Check(table->initialize("siblings.xml"), "initialized");
    for (size_t i : {size_t{0}, kGroups / 2, kGroups - 1}) {
      ok &= Check(table->getResource("g" + std::to_string(i), "p") == "Wert " + std::to_string(i),
                  "group g" + std::to_string(i));
    }
    return ok;
  });
}

// Symptom: every level of the walk kept its whole group path and key
// prefix: 4,000 nested groups with 200-character names (840 KiB) took 3 GiB.
TEST_F(HostileWalkTest, DeepLongNamesWalkInMemoryLinearInTheFile) {
  constexpr size_t kDepth = 4000;
  const std::string name(200, 'n');
  const std::string path = dir_.write("deep.xml", hostile_walk::Deep(kDepth, name));
  const std::string key = "/r/" + Repeat(name + "/", kDepth) + "p";

  RunBounded("deep long names", [&] {
    bool ok = Check(oSkaAddResFileWithAbsolute(path) == 1, "added");
    ok &= HasValue(key, "v");
    ok &= Check(oSkaRemoveResFileWithAbsolute(path) == 1, "removed");
    ok &= Absent(key);
    return ok;
  });

  // A walk that fails at the bottom reports every level on its way out,
  // each text cut to what the output function takes.
  const std::string failing =
      dir_.write("deep_failing.xml", hostile_walk::DeepFailing(kDepth, name));
  RunBounded("deep failing walk", [&] {
    testutil::OutputCollector output;
    bool ok = Check(oSkaAddResFileWithAbsolute(failing) == 0, "not added");
    const auto records = output.records();
    // The failing call's text, the failed group, each of its levels and the
    // root: one each.
    ok &= Check(records.size() == kDepth + 3, "one diagnostic per level");
    for (const auto& record : records) ok &= Check(record.text.size() <= 511, "cut to 511");
    return ok;
  });
}

// Names that lead to groups already walked add nothing; the keys are those
// of the first walk, in walk order.
TEST_F(HostileWalkTest, NamesLeadingToWalkedGroupsAddNothing) {
  for (const auto& row : hostile_walk::NamesLeadingToWalkedGroups()) {
    const std::string path = dir_.write("names.xml", row.file);
    EXPECT_EQ(1, oSkaAddResFileWithAbsolute(path)) << row.label;
    for (const auto& key : row.keys) {
      const std::string* value = oSkaGetResString(key.first);
      ASSERT_NE(nullptr, value) << row.label << ": " << key.first;
      EXPECT_EQ(key.second, *value) << row.label << ": " << key.first;
    }
    for (const auto& key : row.absent) EXPECT_EQ(nullptr, oSkaGetResString(key)) << row.label;
    EXPECT_EQ(1, oSkaRemoveAllResFile());
  }
}

// Symptom: a caller-supplied file name with a line feed reached the
// registry's diagnostic as it was, and forged a whole line.
TEST_F(HostileWalkTest, ControlCharactersOfNamesAndPathsReachDiagnosticsEscaped) {
  {
    testutil::OutputCollector output;
    const std::string path = dir_.file("ui\nFailed to getRootGroup!\t\x1b.properties");
    EXPECT_EQ(0, oSkaAddResFileWithAbsolute(path));
    const auto records = output.records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("Open the res file " + dir_.path() +
                  "/ui\\nFailed to getRootGroup!\\t\\x1B.properties fail !\n",
              records[0].text);
  }
  {
    // A group name written with character references keeps its controls.
    testutil::OutputCollector output;
    const std::string path = dir_.write("ctl.xml", "<res><g name=\"a/&#10;b&#9;\"/></res>");
    EXPECT_EQ(0, oSkaAddResFileWithAbsolute(path));
    std::vector<std::string> texts;
    for (const auto& record : output.records()) texts.push_back(record.text);
    const std::vector<std::string> expected = {
        "Failed to getAllSysParam! The path is :res/a/\\nb\\t\n",
        "Failed to recursionFindSubGroup! The path is :res/a/\\nb\\t\n",
        "Failed to recursionFindSubGroup! The path is :res\n"};
    EXPECT_EQ(expected, texts);
  }
}

TEST_F(HostileWalkTest, ControlCharactersOfNamesAndPathsReachTracesEscaped) {
  testutil::TraceCollector traces;
  EXPECT_FALSE(oSKAResMgr::instance()->initialize("ui\n.xml"));
  const std::string missing = dir_.file("missing\n.xml");
  EXPECT_EQ(oSKAcommon::kMsgLoadFailed, oSKAMsg::instance()->init("mod\tule", missing, false));
  EXPECT_EQ("m", oSKAMsg::instance()->getMsg("no\nmodule/grp", "m"));

  std::vector<std::string> texts;
  for (const auto& record : traces.records()) {
    EXPECT_EQ(std::string::npos, record.text.find('\n')) << record.text;
    EXPECT_EQ(std::string::npos, record.text.find('\t')) << record.text;
    texts.push_back(record.text);
  }
  auto traced = [&](const std::string& part) {
    for (const auto& text : texts) {
      if (text.find(part) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(traced("/en_US/ui\\n.xml,")) << testing::PrintToString(texts);
  EXPECT_TRUE(traced("moduleName = mod\\tule, path = " + dir_.path() + "/missing\\n.xml"))
      << testing::PrintToString(texts);
  EXPECT_TRUE(traced("path [" + dir_.path() + "/missing\\n.xml] is not accesable"))
      << testing::PrintToString(texts);
  EXPECT_TRUE(traced("no\\nmodule")) << testing::PrintToString(texts);

  // The parse-failure line on standard output escapes the path too.
  const std::string broken = dir_.write("broken\n.xml", "<m><unclosed></m>");
  testing::internal::CaptureStdout();
  EXPECT_EQ(oSKAcommon::kMsgLoadFailed, oSKAMsg::instance()->init("broken", broken, false));
  EXPECT_EQ("\nFailed to load XML. File: " + dir_.path() + "/broken\\n.xml\n",
            testing::internal::GetCapturedStdout());
}

}  // namespace
