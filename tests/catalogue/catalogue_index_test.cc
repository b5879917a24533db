// The indexed lookups against the document walks: on written and generated
// message files every form answers what the walk answers, and readers of a
// table that is reloaded under them see the answers of one whole document.
#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/msgload.h"
#include "catalogue_fixture.h"
#include "index_differential.h"
#include "testutil/testutil.h"

namespace {

using cattest::MessageFile;
using cattest::WalkedImpl;

// `times` counts copies of `piece`, not bytes: 85 copies of a three-byte character make 255 bytes.
std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Loads `contents` as module "m" three ways, from its XML, from its compiled
// file and from the XML with the compiled file beside it, and compares every
// probe of each with the walk.
void ExpectIndexAgreesWithWalk(const std::string& label, const std::string& contents,
                               const std::vector<std::string>& extraPaths = {},
                               const std::vector<std::string>& extraNames = {}) {
  // The ASSERTs in this helper end only the helper, not the test that called it, so the remaining
  // files are still compared. The label in the messages tells which file a failure belongs to.
  testutil::TempDir dir;
  const std::string path = dir.write("m.xml", contents);
  // Loaded before m.msgc exists, so this object can only have been built from the XML. Compiling
  // first would turn it into a second copy of the `besideXml` case.
  WalkedImpl fromXml;
  ASSERT_EQ(fromXml.init("m", path, false), 0) << label;
  std::string why;
  const std::string compiled = dir.file("m.msgc");
  ASSERT_TRUE(oSKAcommon::catalogue_internal::CompileMessageFile(path, compiled, why))
      << label << why;
  WalkedImpl fromCompiled;
  ASSERT_EQ(fromCompiled.init("m", compiled, false), 0) << label;
  // Started after the first two loads, so it records what the load of the XML with m.msgc beside
  // it says. A trace naming the compiled file would mean it was passed over, and this case would
  // then only repeat the plain XML load.
  testutil::TraceCollector traces;
  WalkedImpl besideXml;
  ASSERT_EQ(besideXml.init("m", path, false), 0) << label;
  for (const auto& record : traces.records()) {
    EXPECT_EQ(record.text.find("compiled file"), std::string::npos) << label << record.text;
  }
  // The reference for the walk: the document is parsed here directly, apart from the three tables,
  // so the same tree judges all three.
  oSKAcommon::DOM_Document document;
  ASSERT_EQ(WalkedImpl::loadXML(path, document), 0) << label;

  // The probes are drawn from the contents themselves; the extras add paths and names a caller
  // wants tried besides, such as steps with embedded NULs or names past the length limit.
  cattest::Probes probes = cattest::ProbesOf(contents, "m", 12);
  probes.paths.insert(probes.paths.end(), extraPaths.begin(), extraPaths.end());
  probes.names.insert(probes.names.end(), extraNames.begin(), extraNames.end());
  // Counts the probes that agreed. Without the check at the end, an empty list of paths or names
  // would skip the loops and pass without comparing anything.
  std::size_t compared = 0;
  for (WalkedImpl* impl : {&fromXml, &fromCompiled, &besideXml}) {
    for (const auto& p : probes.paths) {
      // Pairs each path with each name, so most of the questions can be misses; the two sides must
      // agree on those too.
      for (const auto& n : probes.names) {
        const std::string differs = impl->disagreement(document, "m", p, n);
        EXPECT_EQ(differs, "") << label
                               << (impl == &fromXml        ? " (XML)"
                                   : impl == &fromCompiled ? " (compiled)"
                                                           : " (beside)");
        // Stops at the first difference, so a faulty file reports one probe instead of one failure
        // for each pair.
        if (!differs.empty()) return;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 0u) << label;
}

TEST(CatalogueIndex, WrittenFilesAnswerAsTheWalk) {
  // The two names lie on either side of a 256-byte limit. The last case stores a message under
  // both and also asks for both by name.
  const std::string long256 = Repeat("n", 256);
  const std::string long257 = Repeat("n", 257);
  // 85 three-byte characters: 255 bytes, then 256 with one more byte.
  const std::string wide255 = Repeat("\xE2\x82\xAC", 85);
  struct Case {
    const char* label;
    std::string contents;
    std::vector<std::string> paths;
    std::vector<std::string> names;
  };
  // The paths with NULs are built with explicit lengths, because a std::string made from a bare
  // literal would end at the first NUL. In the last case the path of 252 letters h comes to 254
  // bytes with its "m/", and the one of 253, which no element bears, to 255.
  const std::vector<Case> cases = {
      {"first children of every kind",
       MessageFile("<alarm name=\"alarm\">"
                   "<msg name=\"text\">plain</msg>"
                   "<msg name=\"comment\"><!--said-->after</msg>"
                   "<msg name=\"cdata\"><![CDATA[<raw>]]></msg>"
                   "<msg name=\"pi\"><?target data?></msg>"
                   "<msg name=\"element\"><b>bold</b></msg>"
                   "<msg name=\"empty\"/>"
                   "<msg name=\"blank\">  \n </msg>"
                   "</alarm>"),
       {},
       {}},
      {"duplicate names and element-name steps",
       MessageFile("<alarm name=\"alarm\">"
                   "<msg name=\"dup\">first</msg><msg name=\"dup\">second</msg>"
                   "<link>by element name</link><msg name=\"link\">by name</msg>"
                   "<group name=\"g\"><msg name=\"in\">inner</msg>"
                   "<sub name=\"deep\"><msg name=\"d\">deep</msg></sub></group>"
                   "<group name=\"g\"><msg name=\"in\">shadowed</msg></group>"
                   "<group><msg name=\"anon\">unnamed group</msg></group>"
                   "</alarm><alarm name=\"alarm\"><msg name=\"dup\">late</msg></alarm>"),
       {"m/alarm/group/anon", "m/alarm/msg", "m/msg", "m/alarm/g/sub/msg",
        // The lists read each piece up to its first NUL.
        std::string("m/alarm/\0z", 10), std::string("m/alarm/g\0z/sub", 15),
        std::string("m/\0/\0", 6)},
       {}},
      {"parameters in and out of namespaces",
       MessageFile("<alarm name=\"alarm\" xmlns:x=\"urn:x\">"
                   "<param name=\"p\">v</param><param name=\"p\">again</param>"
                   "<x:param name=\"np\">namespaced</x:param><param>no name</param>"
                   "<Param name=\"P\">case</Param><param name=\"e\"/>"
                   "<param name=\"c\"><!--c-->text</param>"
                   "<param x:name=\"prefixed\">prefixed name</param>"
                   "</alarm><empty name=\"empty\"/><blank name=\"blank\">  </blank>"),
       {"m/empty", "m/blank"},
       {}},
      {"names spelled with references", cattest::ReferencedNamesFile(), {}, {"\xC3\xA9t\xC3\xA9"}},
      {"entity-reference first child",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<!DOCTYPE catalogue [\n"
       "  <!ELEMENT catalogue (alarm)>\n"
       "  <!ELEMENT alarm (msg)*>\n"
       "  <!ELEMENT msg (#PCDATA)>\n"
       "  <!ATTLIST alarm name CDATA #IMPLIED>\n"
       "  <!ATTLIST msg name CDATA #IMPLIED>\n"
       "  <!ENTITY word \"W\xC3\xB6rt\">\n"
       "]>\n"
       "<catalogue><alarm name=\"alarm\">"
       "<msg name=\"ref\">&word; first</msg><msg name=\"after\">then &word;</msg>"
       "</alarm></catalogue>\n",
       {},
       {}},
      {"non-ASCII names and element names",
       MessageFile("<Gr\xC3\xB6\xC3\x9F\x65 name=\"Ma\xC3\x9F\">"
                   "<msg name=\"se\xC3\xB1\x61l\">Se\xC3\xB1\x61l verloren: 5 \xE2\x82\xAC</msg>"
                   "<msg name=\"\xE4\xB8\xAD\">\xE4\xB8\xAD\xE6\x96\x87</msg>"
                   "<msg name=\"emoji\">\xF0\x9F\x98\x80 smile</msg>"
                   "</Gr\xC3\xB6\xC3\x9F\x65>"),
       {"m/Gr\xC3\xB6\xC3\x9F\x65"},
       {}},
      {"the argument limits",
       MessageFile("<alarm name=\"alarm\"><msg name=\"" + long256 + "\">at the limit</msg>" +
                   "<msg name=\"" + long257 + "\">past the limit</msg>" + "<msg name=\"" + wide255 +
                   "\">wide limit</msg><msg name=\"" + wide255 + "x\">past wide</msg></alarm>" +
                   "<" + Repeat("g", 250) + " name=\"" + Repeat("h", 252) +
                   "\"><msg name=\"x\">deep</msg></" + Repeat("g", 250) + ">"),
       {"m/" + Repeat("h", 252), "m/" + Repeat("h", 253), "m/" + Repeat("g", 250)},
       {long256, long257}},
  };
  for (const auto& c : cases) {
    ExpectIndexAgreesWithWalk(c.label, c.contents, c.paths, c.names);
  }
}

// Random trees over a small alphabet, so names repeat, collide with element
// names and nest.
std::string GeneratedFile(std::mt19937& random) {
  // The first six entries serve as element names and all ten as values of `name`. The last four
  // hold what suits only an attribute value here: a slash, an empty string, a leading blank and a
  // further non-ASCII word.
  static const char* const kNames[] = {"a", "b",   "msg", "param", "Gr\xC3\xB6\xC3\x9F\x65",
                                       "g", "x/y", "",    " a",    "se\xC3\xB1\x61l"};
  static const char* const kTexts[] = {"Gr\xC3\xB6\xC3\x9F\x65 5 \xE2\x82\xAC",
                                       "",
                                       "  ",
                                       "<!--c-->t",
                                       "<![CDATA[c]]>",
                                       "<?p d?>",
                                       "<b>x</b>"};
  auto pick = [&random](std::size_t n) {
    // The distribution includes both ends, hence n - 1: pick(6) gives 0 to 5. `n` must be at least
    // 1, since 0 would wrap around to the largest value.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  std::string body;
  // A std::function rather than `auto`, because the lambda calls itself and needs a name whose
  // type is already known inside its body.
  std::function<void(int)> element = [&](int depth) {
    // One draw in three forces "param", and the other draws can still hit it among the six names,
    // so it comes up in 1/3 + 2/3 * 1/6 = 4/9 of the elements.
    const char* tag = pick(3) == 0 ? "param" : kNames[pick(6)];
    if (*tag == '\0' || std::string(tag).find('/') != std::string::npos) tag = "e";
    body += std::string("<") + tag;
    // One element in five gets no `name` attribute at all, which differs from the empty name that
    // kNames can also supply.
    if (pick(5) != 0) body += std::string(" name=\"") + kNames[pick(10)] + "\"";
    body += ">";
    // Children are possible at depths 0 to 2, so the tree ends at depth 3 and the recursion is
    // bounded. pick(5) may give 0, which leaves an element with neither children nor text.
    if (depth < 3 && pick(2) == 0) {
      const std::size_t children = pick(5);
      for (std::size_t i = 0; i < children; ++i) element(depth + 1);
    } else {
      body += kTexts[pick(7)];
    }
    body += std::string("</") + tag + ">";
  };
  // At least one element and at most six stand under the root.
  const std::size_t top = 1 + pick(6);
  for (std::size_t i = 0; i < top; ++i) element(0);
  return MessageFile(body);
}

TEST(CatalogueIndex, GeneratedFilesAnswerAsTheWalk) {
  // The fixed seed makes runs repeatable with one standard library; the distributions may draw
  // differently in another. The generator is passed by reference and goes on from file to file, so
  // a single file can be rebuilt only by generating those before it.
  std::mt19937 random(12345);
  for (int n = 0; n < 40; ++n) {
    ExpectIndexAgreesWithWalk("generated #" + std::to_string(n), GeneratedFile(random));
  }
}

// Readers of every form while the table switches between two documents, one
// of them compiled: each answer is the one document's or the other's, as the
// walk gives them.
TEST(CatalogueIndex, ReadersOfAReloadedTableSeeOneWholeDocument) {
  testutil::TempDir dir;
  auto file = [](const std::string& word) {
    return MessageFile("<alarm name=\"alarm\"><msg name=\"a\">" + word +
                       " a</msg><msg name=\"b\">" + word + " b</msg><param name=\"p\">" + word +
                       "</param></alarm>");
  };
  const std::string first = dir.write("a.xml", file("Gr\xC3\xB6\xC3\x9F\x65"));
  const std::string second = dir.write("b.xml", file("se\xC3\xB1\x61l"));
  // The root is not closed, so loading this file fails, and the table is expected to keep the
  // document it had.
  const std::string broken = dir.write("c.xml", "<catalogue>");
  WalkedImpl impl;
  ASSERT_EQ(impl.init("m", first, false), 0);

  testutil::TraceCollector quiet;
  // Keeps the reports of the failing loads out of the test's output: a third of the 150 reloads,
  // 50 of them, use the broken file. The capture is closed only after the readers have been
  // joined.
  testing::internal::CaptureStdout();
  std::atomic<bool> stop{false};
  // Readers count their failures here instead of using assertions, and the one check after the
  // joins covers all four threads.
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        // Both messages and the parameter come from one document.
        oSKAcommon::ParamList* params = nullptr;
        // The length is read only when the call returned 0, so a failed call that left the pointer
        // null is counted and not followed.
        if (impl.getMsgSeq("m/alarm", params) != 0 || params->length() != 1) {
          ++wrong;
        }
        // The three lookups are separate calls, and a reload may fall between them. Only the text
        // of "a" is compared; "b" is checked for its status and the list for its length.
        const std::string a = impl.getMsg("m/alarm", "a");
        wchar_t* b = nullptr;
        if (impl.sgetMsg("m/alarm", "b", b) != 0) ++wrong;
        // Cuts off the blank and the letter that `file` appends. Should the lookup answer with the
        // bare name "a", the size minus 2 wraps to a huge count, substr returns the whole "a", and
        // that matches neither word and is counted.
        const std::string word = a.substr(0, a.size() - 2);
        if (word != "Gr\xC3\xB6\xC3\x9F\x65" && word != "se\xC3\xB1\x61l") ++wrong;
        delete[] b;
        delete params;
      }
    });
  }
  // The second document compiled: the reloads switch between a mapped
  // block and a built one, and each replaced one is released under the
  // readers.
  std::string why;
  const std::string secondCompiled = dir.file("b.msgc");
  ASSERT_TRUE(oSKAcommon::catalogue_internal::CompileMessageFile(second, secondCompiled, why))
      << why;
  const std::string paths[] = {secondCompiled, broken, first};
  // The results are not checked, since the broken file has to fail. The last round is n = 149, and
  // 149 % 3 is 2, so the table ends on the first file, straight after a failed load.
  for (int n = 0; n < 150; ++n) impl.init("m", paths[n % 3], true);
  stop = true;
  for (auto& t : readers) t.join();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(wrong, 0);

  // The last reload loaded the first file; a failed one before left it.
  oSKAcommon::DOM_Document document;
  // Compares the final table with a fresh parse of the first file, so a table left on the second
  // document would show up as a disagreement.
  ASSERT_EQ(WalkedImpl::loadXML(first, document), 0);
  EXPECT_EQ(impl.disagreement(document, "m", "m/alarm", "a"), "");
  EXPECT_EQ(impl.disagreement(document, "m", "m/alarm", "b"), "");
}

}  // namespace
