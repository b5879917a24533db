// Compiled message files through init: a compiled file loads as its XML
// does; one beside its XML is used only when it is current; a damaged,
// foreign or hostile one is refused, directly with 5002 and the report of a
// malformed message file, beside its XML with a trace and the XML parsed.
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "catalogue/msgcompiled.h"
#include "catalogue/msgload.h"
#include "catalogue_fixture.h"
#include "testutil/testutil.h"

namespace {

using oSKAcommon::catalogue_internal::CompiledPathFor;
using oSKAcommon::catalogue_internal::CompileMessageFile;
using oSKAcommon::catalogue_internal::ReadWholeFile;

// Offsets in the file header and the index block (docs/file-formats.md).
constexpr std::size_t kVersion = 8, kByteOrder = 12, kChecksum = 24, kCodeset = 48, kBlock = 128;
// These fields lie in the index block, which starts at byte 128, so the node count sits at 136 and
// the step slot count at 160. The words at kNodes and kMessageSlots are themselves offsets from
// the block's start; the cases below add kBlock before using them.
constexpr std::size_t kNodeCount = kBlock + 8, kNodes = kBlock + 12, kStepSlotCount = kBlock + 32,
                      kMessageSlots = kBlock + 68;

// Copies the four bytes instead of casting the pointer, since a position in a string promises no
// alignment for a 32-bit read. The value is in the host's byte order, and `at` + 4 must not pass
// the end of the image.
std::uint32_t Word(const std::string& image, std::size_t at) {
  std::uint32_t value;
  std::memcpy(&value, image.data() + at, 4);
  return value;
}
void SetWord(std::string& image, std::size_t at, std::uint32_t value) {
  std::memcpy(&image[at], &value, 4);
}
// A block changed behind a valid checksum: only the open's checks stand
// between it and the lookups.
void Reseal(std::string& image) {
  // The sum covers the bytes from 128 to the end, not the header. The cases that alter the
  // version, byte order or code set therefore need no reseal.
  const std::uint64_t sum = XXH3_64bits(image.data() + kBlock, image.size() - kBlock);
  std::memcpy(&image[kChecksum], &sum, 8);
}

// The final e of the parameter text is written \x65 because a hex escape takes in every hex digit
// that follows: \x9Fe would be read as one number.
const char kContents[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue><alarm name=\"alarm\">"
    "<msg name=\"lost\">Verbindung verloren: 5 \xE2\x82\xAC</msg>"
    "<param name=\"p\">Gr\xC3\xB6\xC3\x9F\x65</param></alarm></catalogue>\n";

// What one load leaves to check: init's status, the answer for the message "lost", whether stdout
// held the malformed-file report for that very path, and the level 3 traces that mention a
// compiled file.
struct Loaded {
  int status;
  std::string text;
  bool reportedMalformed;
  std::vector<std::string> infoTraces;
};

// Sorted because readdir promises no order, so the result can be compared with a fixed list. A
// directory that cannot be opened gives an empty list.
std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The collector and the stdout capture stand before init so that they catch what it emits. The
// lookup runs whatever the status was: after a refused load the cases below expect the message
// name itself, "lost", as the answer.
Loaded Load(const std::string& path) {
  testutil::TraceCollector traces;
  testing::internal::CaptureStdout();
  cattest::ExposedImpl impl;
  Loaded loaded;
  loaded.status = impl.init("m", path, false);
  const std::string out = testing::internal::GetCapturedStdout();
  loaded.reportedMalformed = out.find("Failed to load XML. File: " + path) != std::string::npos;
  loaded.text = impl.getMsg("m/alarm", "lost");
  for (const auto& record : traces.records()) {
    if (record.level == 3 && record.text.find("compiled file") != std::string::npos) {
      loaded.infoTraces.push_back(record.text);
    }
  }
  return loaded;
}

TEST(CatalogueCompiled, ACompiledFileAnswersAsItsXml) {
  testutil::TempDir dir;
  const std::string xml = dir.write("m.xml", kContents);
  std::string why;
  // The name lacks the .msgc ending, so a successful load here cannot depend on it.
  const std::string compiled = dir.file("other name.bin");
  ASSERT_TRUE(CompileMessageFile(xml, compiled, why)) << why;
  const Loaded direct = Load(compiled);
  EXPECT_EQ(direct.status, 0);
  EXPECT_EQ(direct.text, "Verbindung verloren: 5 \xE2\x82\xAC");
  EXPECT_TRUE(direct.infoTraces.empty());
  // No XML beside it is needed, nor read.
  ASSERT_EQ(std::remove(xml.c_str()), 0);
  EXPECT_EQ(Load(compiled).status, 0);
}

// A lower-case .xml at the end is replaced when a name stands before it; otherwise .msgc is
// appended. In a.xml/m the match lies in the directory, so the result is a.xml/m.msgc.
TEST(CatalogueCompiled, TheCompiledPathReplacesAFinalXml) {
  EXPECT_EQ(CompiledPathFor("a/m.xml"), "a/m.msgc");
  EXPECT_EQ(CompiledPathFor("a/m.XML"), "a/m.XML.msgc");
  EXPECT_EQ(CompiledPathFor("a.xml/m"), "a.xml/m.msgc");
  EXPECT_EQ(CompiledPathFor(".xml"), ".xml.msgc");
}

// Each case damages the compiled file of kContents; `direct` is init's answer
// for the compiled file itself, `why` a part of the trace that says why it is
// not used beside its XML.
TEST(CatalogueCompiled, DamagedForeignAndHostileFilesAreRefused) {
  struct Case {
    const char* label;
    // Null leaves the compiled file intact and has the XML edited instead.
    std::function<void(std::string&)> damage;
    int direct;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"stale: the XML changed", nullptr, 0, "other contents"},
      {"foreign code set", [](std::string& f) { std::memcpy(&f[kCodeset], "ISO-8859-15\0", 12); },
       5002, "code set ISO-8859-15"},
      {"truncated", [](std::string& f) { f.resize(f.size() - 1); }, 5002, "truncated"},
      {"truncated into the header", [](std::string& f) { f.resize(100); }, 5002, "truncated"},
      {"longer", [](std::string& f) { f += '\0'; }, 5002, "longer"},
      {"wrong version", [](std::string& f) { SetWord(f, kVersion, 2); }, 5002, "version 2"},
      {"wrong byte order", [](std::string& f) { SetWord(f, kByteOrder, 0x04030201u); }, 5002,
       "byte order"},
      {"bad checksum", [](std::string& f) { f[f.size() - 2] ^= 1; }, 5002, "checksum"},
      {"hostile node count",
       [](std::string& f) {
         // Claims far more nodes than the small image can hold. The reseal keeps the checksum
         // valid, so the expected reason is the bounds and not the sum.
         SetWord(f, kNodeCount, 0x7FFFFFFFu);
         Reseal(f);
       },
       5002, "outside"},
      {"hostile text offset",
       [](std::string& f) {
         // Word(f, kNodes) gives the node table's place in the block, so this overwrites the first
         // word of the first node.
         SetWord(f, kBlock + Word(f, kNodes), 0xFFFFFF00u);
         Reseal(f);
       },
       5002, "node"},
      {"hostile slot count",
       [](std::string& f) {
         SetWord(f, kStepSlotCount, 3);
         Reseal(f);
       },
       5002, "table"},
      {"hostile slot record",
       [](std::string& f) {
         const std::size_t slots = kBlock + Word(f, kMessageSlots);
         // Replaces the second word of two 8-byte records with 0xFFFFFFF0 and 0xFFFFFFE8. Both are
         // so near the 32-bit limit that small additions wrap: the first plus 16 is 0.
         for (std::size_t i = 0; i < 2; ++i) SetWord(f, slots + 8 * i + 4, 0xFFFFFFF0u - 8 * i);
         Reseal(f);
       },
       5002, "table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testutil::TempDir dir;
    const std::string xml = dir.write("m.xml", kContents);
    const std::string compiled = CompiledPathFor(xml);
    std::string why;
    ASSERT_TRUE(CompileMessageFile(xml, compiled, why)) << why;
    if (c.damage) {
      std::string image;
      ASSERT_TRUE(ReadWholeFile(compiled, image));
      c.damage(image);
      dir.write("m.msgc", image);
    } else {
      // The comment after the root changes the file's bytes but not its messages, so the compiled
      // file is stale while both still hold the same text.
      dir.write("m.xml", std::string(kContents) + "<!-- edited -->\n");
    }

    // Loaded by its own path, the compiled file is not held against the XML, which is why the
    // stale case gives 0 here and is turned down only in the load by the XML's path.
    const Loaded direct = Load(compiled);
    EXPECT_EQ(direct.status, c.direct);
    if (c.direct != 0) {
      EXPECT_TRUE(direct.reportedMalformed);
      EXPECT_EQ(direct.text, "lost");
      ASSERT_EQ(direct.infoTraces.size(), 1u);
      EXPECT_NE(direct.infoTraces[0].find(c.why), std::string::npos) << direct.infoTraces[0];
    }

    // Beside its XML, the XML answers.
    const Loaded beside = Load(xml);
    EXPECT_EQ(beside.status, 0);
    EXPECT_FALSE(beside.reportedMalformed);
    EXPECT_EQ(beside.text, "Verbindung verloren: 5 \xE2\x82\xAC");
    ASSERT_EQ(beside.infoTraces.size(), 1u);
    EXPECT_NE(beside.infoTraces[0].find("not used"), std::string::npos);
    EXPECT_NE(beside.infoTraces[0].find(c.why), std::string::npos) << beside.infoTraces[0];
  }
}

TEST(CatalogueCompiled, CompilingReplacesTheFileAndKeepsAMappedOneReadable) {
  testutil::TempDir dir;
  const std::string xml = dir.write("m.xml", kContents);
  const std::string compiled = CompiledPathFor(xml);
  std::string why;
  ASSERT_TRUE(CompileMessageFile(xml, compiled, why)) << why;
  cattest::ExposedImpl impl;
  ASSERT_EQ(impl.init("m", compiled, false), 0);
  // Recompiled from other contents: a rename, the mapped file stays whole.
  dir.write("m.xml",
            std::string(kContents).replace(std::string(kContents).find("verloren"), 8, "getrennt"));
  // Both words have eight letters, so the new image could fit over the old one. Written in place,
  // it could show "getrennt" through the first object's mapping; the lookup below must still find
  // "verloren".
  ASSERT_TRUE(CompileMessageFile(xml, compiled, why)) << why;
  EXPECT_EQ(impl.getMsg("m/alarm", "lost"), "Verbindung verloren: 5 \xE2\x82\xAC");
  cattest::ExposedImpl fresh;
  ASSERT_EQ(fresh.init("m", compiled, false), 0);
  EXPECT_EQ(fresh.getMsg("m/alarm", "lost"), "Verbindung getrennt: 5 \xE2\x82\xAC");
  // No temporary file is left behind.
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"m.msgc", "m.xml"}));
}

TEST(CatalogueCompiled, AFileThatDoesNotParseIsNotCompiled) {
  testutil::TempDir dir;
  const std::string xml = dir.write("m.xml", "<catalogue>");
  std::string why;
  // The unclosed root fails the parse, and `why` must then hold a reason. For the absent input
  // further down only the result is checked.
  EXPECT_FALSE(CompileMessageFile(xml, dir.file("m.msgc"), why));
  EXPECT_NE(why, "");
  EXPECT_FALSE(CompileMessageFile(dir.file("absent.xml"), dir.file("a.msgc"), why));
}

}  // namespace
