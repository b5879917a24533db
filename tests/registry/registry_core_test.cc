// The registry singleton, its lookups, the dump and the free functions.
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "registry_fixture.h"

namespace {

// Exercises the registry from one thread, apart from one test on its creation: lookups with and
// without a fallback, the printed dump, destruction and the free functions. Files are written
// through the fixture, added by name or absolute path, and the result is read back by lookup or
// through the test peer's copy of the entries. Lookups give pointers, so several tests compare
// addresses as well as text: a miss gives null or the caller's own fallback, a hit the stored
// string.
TEST_F(RegistryTest, EmptyRegistryMissesWithNullOrTheFallbackItself) {
  std::string fallback = "fallback";
  EXPECT_EQ(nullptr, oSkaGetResString("any"));
  EXPECT_EQ(&fallback, oSkaGetResString("any", fallback));
  EXPECT_EQ("fallback", fallback);
  EXPECT_EQ(&fallback, oSkaResMgr::Instance()->GetResString("any", fallback));
  EXPECT_TRUE(Diagnostics().empty());
}

TEST_F(RegistryTest, LookupsAreExactAndHandOutTheStoredString) {
  // "Key" and "key" are separate entries, and "empty" is present with an empty value, which a
  // lookup must not confuse with a miss.
  WriteLocale("core.properties", "Key=upper\nkey=lower\nempty=\n");
  ASSERT_EQ(1, oSkaAddResFile("core.properties"));

  struct Row {
    const char* label;
    const char* key;
    const char* expected;  // null: a miss
  } rows[] = {
      {"exact key", "key", "lower"},
      {"differs in case", "Key", "upper"},
      {"not trimmed: blank after", "key ", nullptr},
      {"not trimmed: blank before", " key", nullptr},
      {"prefix only", "ke", nullptr},
      {"empty value is a string", "empty", ""},
  };
  for (const Row& row : rows) {
    std::string fallback;
    std::string* plain = oSkaGetResString(row.key);
    std::string* withFallback = oSkaGetResString(row.key, fallback);
    if (row.expected == nullptr) {
      EXPECT_EQ(nullptr, plain) << row.label;
      EXPECT_EQ(&fallback, withFallback) << row.label;
    } else {
      // Stops the test on a null pointer, because the next line dereferences it.
      ASSERT_NE(nullptr, plain) << row.label;
      EXPECT_EQ(row.expected, *plain) << row.label;
      EXPECT_EQ(plain, withFallback) << row.label << ": both forms give the map's own string";
    }
  }
}

TEST_F(RegistryTest, PointerStaysValidAndUnchangedAcrossLaterAdds) {
  WriteLocale("first.properties", "shared=first\n");
  std::string later = "shared=second\n";
  // 500 further keys make the map grow well past its first entry, so a container that moves its
  // strings on growth would break the pointer held below.
  for (int i = 0; i < 500; ++i) later += "k" + std::to_string(i) + "=v\n";
  WriteLocale("later.properties", later);

  ASSERT_EQ(1, oSkaAddResFile("first.properties"));
  std::string* value = oSkaGetResString("shared");
  ASSERT_NE(nullptr, value);
  ASSERT_EQ(1, oSkaAddResFile("later.properties"));
  ASSERT_EQ(1, oSkaAddResFile("first.properties"));

  // Same address and the first file's text, although later.properties has another value for the
  // key: adding first.properties again makes its value count. The total is 501 because "shared"
  // occurs in both files but is one entry.
  EXPECT_EQ(value, oSkaGetResString("shared"));
  EXPECT_EQ("first", *value);
  EXPECT_EQ(501u, oSkaResMgrTestPeer::Entries().size());
}

TEST_F(RegistryTest, PrintResMapWritesEveryEntryInByteWiseKeyOrder) {
  testing::internal::CaptureStdout();
  oSkaResMgr::Instance()->PrintResMap();
  EXPECT_EQ("", testing::internal::GetCapturedStdout()) << "an empty map prints nothing";

  // Written in reverse of the expected order, so sorted output cannot come from the file's order.
  // Compared by bytes, "B" (0x42) comes before "a" (0x61), and "a" before the longer "ab".
  WriteLocale("print.properties", "b=4\nab=3\na=2\nB=1\n");
  ASSERT_EQ(1, oSkaAddResFile("print.properties"));
  testing::internal::CaptureStdout();
  oSkaResMgr::Instance()->PrintResMap();
  std::fflush(stdout);
  EXPECT_EQ(
      "The content of the map key is B, the value is 1 \n"
      "The content of the map key is a, the value is 2 \n"
      "The content of the map key is ab, the value is 3 \n"
      "The content of the map key is b, the value is 4 \n",
      testing::internal::GetCapturedStdout());
}

TEST_F(RegistryTest, DestroyThenLookupGivesANewEmptyRegistry) {
  WriteLocale("gone.properties", "k=v\n");
  ASSERT_EQ(1, oSkaAddResFile("gone.properties"));
  ASSERT_NE(nullptr, oSkaGetResString("k"));

  DestroyResMgr();
  DestroyResMgr();  // without a registry: nothing happens
  EXPECT_EQ(nullptr, oSkaGetResString("k"));
  EXPECT_TRUE(oSkaResMgrTestPeer::Entries().empty());
  EXPECT_TRUE(oSkaResMgrTestPeer::Files().empty());

  // The same file must load again, which shows that the new registry has no memory of having it.
  // Pointers obtained before the destruction must not be used any more.
  ASSERT_EQ(1, oSkaAddResFile("gone.properties"));
  EXPECT_EQ("v", *oSkaGetResString("k"));
}

TEST_F(RegistryTest, ConcurrentFirstInstanceCallsGetOneRegistry) {
  // Removes a registry that may already exist, so the threads really compete to create it.
  DestroyResMgr();
  constexpr int kThreads = 16;
  std::atomic<bool> go{false};
  std::vector<oSkaResMgr*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      // Each thread writes its own slot, so the vector needs no lock; the joins make the results
      // visible to the main thread.
      seen[i] = oSkaResMgr::Instance();
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  // Needed because sixteen null pointers would also be equal to each other.
  ASSERT_NE(nullptr, seen[0]);
  for (int i = 1; i < kThreads; ++i) EXPECT_EQ(seen[0], seen[i]) << "thread " << i;
}

TEST_F(RegistryTest, FreeFunctionsForwardToTheRegistry) {
  // The two files have different keys, so after each removal the remaining entries show which file
  // was taken out, by absolute path or by name.
  const std::string path = dir_.write("abs/free.properties", "a=1\n");
  WriteLocale("free.properties", "b=2\n");

  oSkaInitResMgr();
  EXPECT_EQ(1, oSkaAddResFileWithAbsolute(path));
  EXPECT_EQ(1, oSkaAddResFile("free.properties"));
  EXPECT_EQ((Entries{{"a", "1"}, {"b", "2"}}), oSkaResMgrTestPeer::Entries());

  EXPECT_EQ(1, oSkaRemoveResFileWithAbsolute(path));
  EXPECT_EQ((Entries{{"b", "2"}}), oSkaResMgrTestPeer::Entries());
  EXPECT_EQ(1, oSkaRemoveResFile("free.properties"));
  EXPECT_TRUE(oSkaResMgrTestPeer::Entries().empty());

  EXPECT_EQ(1, oSkaAddResFile("free.properties"));
  EXPECT_EQ(1, oSkaRemoveAllResFile());
  EXPECT_TRUE(oSkaResMgrTestPeer::Entries().empty());
  EXPECT_TRUE(Diagnostics().empty());
}

}  // namespace
