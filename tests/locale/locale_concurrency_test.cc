// Lookups from many threads while files are loaded: each lookup sees the
// table from before or after a whole load, never part of one.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "locale/oSKAResMgr.h"
#include "locale_fixture.h"

namespace {

using localetest::LocaleFile;
using localetest::LocaleRoot;
using oSKAcommon::oSKAResMgr;

constexpr int kFiles = 4;
constexpr int kGroupsPerFile = 2000;
constexpr int kReaders = 8;

std::string GroupName(int file, int group) {
  return "f" + std::to_string(file) + "_" + std::to_string(group);
}

TEST(LocaleConcurrency, LookupsNeverSeePartOfALoad) {
  LocaleRoot root;
  for (int file = 0; file < kFiles; ++file) {
    std::string body;
    for (int group = 0; group < kGroupsPerFile; ++group) {
      body += "<desc name=\"" + GroupName(file, group) + "\"><param name=\"k\" value=\"" +
              std::to_string(file) + "\"/></desc>\n";
    }
    root.write("big" + std::to_string(file) + ".xml", LocaleFile(body));
  }

  oSKAResMgr table;
  std::atomic<bool> done{false};
  std::atomic<int> running{0};
  std::atomic<int> partial{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      running.fetch_add(1);
      int file = r % kFiles;
      while (!done.load()) {
        // The first group of a file is stored first, so finding it before
        // the last one would mean the lookup ran inside the load.
        if (!table.getResource(GroupName(file, 0), "k").empty() &&
            table.getResource(GroupName(file, kGroupsPerFile - 1), "k").empty()) {
          partial.fetch_add(1);
        }
        file = (file + 1) % kFiles;
      }
    });
  }
  while (running.load() < kReaders) std::this_thread::yield();

  for (int file = 0; file < kFiles; ++file) {
    EXPECT_TRUE(table.initialize("big" + std::to_string(file) + ".xml")) << "file " << file;
  }
  done = true;
  for (std::thread& t : readers) t.join();

  EXPECT_EQ(partial.load(), 0);
  for (int file = 0; file < kFiles; ++file) {
    EXPECT_EQ(table.getResource(GroupName(file, kGroupsPerFile - 1), "k"), std::to_string(file));
  }
}

TEST(LocaleConcurrency, LoadsFromSeveralThreadsAllLand) {
  LocaleRoot root;
  constexpr int kLoaders = 6;
  for (int i = 0; i < kLoaders; ++i) {
    root.write("part" + std::to_string(i) + ".xml",
               LocaleFile("<desc name=\"shared\"><param name=\"k\" value=\"" + std::to_string(i) +
                          "\"/></desc><desc name=\"own" + std::to_string(i) +
                          "\"><param name=\"k\" value=\"v\"/></desc>"));
  }
  oSKAResMgr table;
  std::vector<std::thread> loaders;
  std::atomic<int> failures{0};
  for (int i = 0; i < kLoaders; ++i) {
    loaders.emplace_back([&, i] {
      if (!table.initialize("part" + std::to_string(i) + ".xml")) failures.fetch_add(1);
    });
  }
  for (std::thread& t : loaders) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (int i = 0; i < kLoaders; ++i) {
    EXPECT_EQ(table.getResource("own" + std::to_string(i), "k"), "v") << "loader " << i;
  }
  // Whichever load came first owns the shared group, whole.
  EXPECT_EQ(table.getResource("shared", "k").size(), 1u);
}

}  // namespace
