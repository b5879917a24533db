// Adds of text and XML files and lookups from several threads at once.
#include <atomic>
#include <thread>
#include <vector>

#include "registry_fixture.h"

namespace {

// Runs writers that add text and XML files against readers that look keys up, then checks that the
// registry holds exactly what the files contain. The files are written before the threads start,
// and a shared flag releases the threads together so that their calls overlap. Threads count
// problems in atomics, which the main thread checks after joining them. A second test adds and
// removes one file from several threads and then checks that the registry still works.
constexpr int kWriters = 4;  // of each kind
constexpr int kFilesPerWriter = 25;

std::string TextKey(int writer, int file) {
  return "t" + std::to_string(writer) + "." + std::to_string(file);
}

// The key is the path of group names plus the parameter name. Writer 2, file 7 gives
// "/res/w2/f7/k", matching the nested elements written below.
std::string XmlKey(int writer, int file) {
  return "/res/w" + std::to_string(writer) + "/f" + std::to_string(file) + "/k";
}

// Two XML walks overlapping on the registry's one configuration reader
// mixed the groups of different files (wrong or missing keys, crashes).
TEST_F(RegistryTest, ConcurrentTextAndXmlAddsWithLookupsLoseNothing) {
  std::vector<std::string> textPaths;
  std::vector<std::string> xmlPaths;
  for (int w = 0; w < kWriters; ++w) {
    for (int f = 0; f < kFilesPerWriter; ++f) {
      // Used as the value in both files, so a value found under the wrong key reveals a mix-up
      // between files. The paths are stored in the same order, so writer 2 finds its file 7 at
      // index 2 * 25 + 7 = 57.
      const std::string id = std::to_string(w) + "_" + std::to_string(f);
      textPaths.push_back(
          dir_.write("text/" + id + ".properties", TextKey(w, f) + "=" + id + "\nshared=any\n"));
      xmlPaths.push_back(dir_.write("xml/" + id + ".xml",
                                    "<res><w name=\"w" + std::to_string(w) + "\"><f name=\"f" +
                                        std::to_string(f) + "\"><param name=\"k\" value=\"" + id +
                                        "\"/></f></w>"
                                        "<param name=\"shared\" value=\"any\"/></res>"));
    }
  }

  std::atomic<bool> go{false};
  std::atomic<bool> writing{true};
  std::atomic<int> wrongValues{0};
  std::atomic<int> failedAdds{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // The writer number is captured by value because the loop changes it while the thread runs.
    writers.emplace_back([&, w] {
      while (!go.load()) std::this_thread::yield();
      for (int f = 0; f < kFilesPerWriter; ++f) {
        if (oSkaAddResFileWithAbsolute(textPaths[w * kFilesPerWriter + f]) != 1) ++failedAdds;
      }
    });
    writers.emplace_back([&, w] {
      while (!go.load()) std::this_thread::yield();
      for (int f = 0; f < kFilesPerWriter; ++f) {
        if (oSkaAddResFileWithAbsolute(xmlPaths[w * kFilesPerWriter + f]) != 1) ++failedAdds;
      }
    });
  }
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      std::string fallback = "missing";
      while (writing.load()) {
        for (int w = 0; w < kWriters; ++w) {
          for (int f = 0; f < kFilesPerWriter; f += 5) {
            const std::string id = std::to_string(w) + "_" + std::to_string(f);
            std::string* text = oSkaGetResString(TextKey(w, f), fallback);
            // A miss is fine, since the file may not be added yet; a wrong value is not. The
            // fallback is recognised by its address, not by its text.
            if (text != &fallback && *text != id) ++wrongValues;
            std::string* xml = oSkaGetResString(XmlKey(w, f));
            if (xml != nullptr && *xml != id) ++wrongValues;
          }
        }
      }
    });
  }
  go = true;
  for (auto& thread : writers) thread.join();
  // Cleared after the writers are joined and before the readers are, as the readers loop until
  // they see it.
  writing = false;
  for (auto& thread : readers) thread.join();

  EXPECT_EQ(0, failedAdds.load());
  EXPECT_EQ(0, wrongValues.load());
  EXPECT_TRUE(Diagnostics().empty());
  const Entries entries = oSkaResMgrTestPeer::Entries();
  // 4 writers with 25 files of 2 kinds give 200 keys of their own. The other 2 are "shared" and
  // "/res/shared", which the files of each kind have in common.
  EXPECT_EQ(static_cast<size_t>(2 * kWriters * kFilesPerWriter + 2), entries.size());
  for (int w = 0; w < kWriters; ++w) {
    for (int f = 0; f < kFilesPerWriter; ++f) {
      const std::string id = std::to_string(w) + "_" + std::to_string(f);
      EXPECT_EQ(id, entries.count(TextKey(w, f)) ? entries.at(TextKey(w, f)) : "") << id;
      EXPECT_EQ(id, entries.count(XmlKey(w, f)) ? entries.at(XmlKey(w, f)) : "") << id;
    }
  }
  EXPECT_EQ(static_cast<size_t>(2 * kWriters * kFilesPerWriter),
            oSkaResMgrTestPeer::Files().size());
}

TEST_F(RegistryTest, ConcurrentXmlAddsAndRemovesOfOneFileLeaveAConsistentState) {
  const std::string xml = dir_.write(
      "cycle.xml",
      "<res><g><param name=\"a\" value=\"1\"/><param name=\"b\" value=\"2\"/></g></res>");
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const int result =
            (t % 2 == 0) ? oSkaAddResFileWithAbsolute(xml) : oSkaRemoveResFileWithAbsolute(xml);
        if (result != 1) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(0, failures.load());
  EXPECT_TRUE(Diagnostics().empty());

  // Which call came last is up to chance, so one more add brings the registry to a known state
  // before the entries are compared.
  ASSERT_EQ(1, oSkaAddResFileWithAbsolute(xml));
  EXPECT_EQ((Entries{{"/res/g/a", "1"}, {"/res/g/b", "2"}}), oSkaResMgrTestPeer::Entries());
}

}  // namespace
