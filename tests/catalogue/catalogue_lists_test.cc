// Parameter lists (getMsgSeq) and group lists (getMsgGroups): which
// children each takes, their values, results, traces and out-parameters.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "testutil/testutil.h"

namespace {

using cattest::ExpectTraces;
using cattest::ExposedImpl;
using cattest::MessageFile;
using cattest::Trace;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;

// Module body that the tests below load. Under params it mixes entries that count as parameters
// with near misses: a param without a name, a capitalised Param, a prefixed x:param, an XML
// comment between elements, and groups with and without names. The expected tables spell out its
// order and its repeated names "a" and "g2", and ListsOutliveTheirTable relies on its totals of 6
// and 5 and on index 2 of each list, so an added or moved child means updating all of them.
const char kListsBody[] =
    "\n"
    "  <params name=\"params\">\n"
    "    <param name=\"a\">x</param>\n"
    "    <param name=\"empty\"/>\n"
    "    <param name=\"blank\">  spaced\n </param>\n"
    "    <param name=\"comment\"><!--c-->text</param>\n"
    "    <param name=\"nested\"><b>z</b>after</param>\n"
    "    <param>no name</param>\n"
    "    <Param name=\"upper\">U</Param>\n"
    "    <x:param xmlns:x=\"urn:x\" name=\"prefixed\">P</x:param>\n"
    "    <!-- a comment between -->\n"
    "    <param name=\"a\">y</param>\n"
    "    <group name=\"g1\"><inner name=\"deep\"/><param name=\"inside\">i</param></group>\n"
    "    <group>unnamed</group>\n"
    "    <other name=\"g2\"/>\n"
    "    <other name=\"g2\"/>\n"
    "  </params>\n"
    "  <emptynode name=\"emptynode\"/>\n"
    "  <blanknode name=\"blanknode\">\n  </blanknode>\n"
    "  <onlyparams name=\"onlyparams\"><param name=\"k\">v</param></onlyparams>\n";

// Gives each test its own temporary directory and a table with the body above loaded as "m".
// Members are destroyed in reverse order, so the table goes before the directory its file was
// written to.
class CatalogueLists : public testing::Test {
 protected:
  // A failed load is fatal here, and gtest then skips the test body, so the rows never run against
  // an empty table.
  void SetUp() override {
    ASSERT_EQ(impl_.init("m", dir_.write("m.xml", MessageFile(kListsBody)), false), 0);
  }

  testutil::TempDir dir_;
  ExposedImpl impl_;
};

// One getMsgSeq call and what it must produce. The initialisers in the table are positional, so
// the field order matters.
struct SeqCase {
  const char* label;
  std::string tagPath;
  int result;
  Pairs params;
  std::vector<Trace> traces;
};

TEST_F(CatalogueLists, ParamListByCase) {
  // The failing rows separate causes that share a code. 5022 covers an empty path (no trace
  // expected), a module that is not loaded (one trace) and a designated element with no children
  // at all; 5003 is a path that matches nothing inside a loaded module. A whitespace-only element
  // still has a text child, so it gives 0 with an empty list. Values come from the first child
  // alone: "comment" yields "c", not "text", and "nested" yields "" because its first child is an
  // element.
  const std::vector<SeqCase> cases = {
      {"param children only, in order, equal names kept",
       "m/params",
       0,
       {{"a", "x"},
        {"empty", ""},
        {"blank", "  spaced\n "},
        {"comment", "c"},
        {"nested", ""},
        {"a", "y"}},
       {}},
      {"nested params reached by a longer path", "m/params/g1", 0, {{"inside", "i"}}, {}},
      {"empty designated element", "m/emptynode", 5022, {}, {}},
      {"whitespace-only designated element", "m/blanknode", 0, {}, {}},
      {"children but no param", "m", 0, {}, {}},
      {"path not in the document", "m/nowhere", 5003, {}, {}},
      {"module not loaded",
       "other/params",
       5022,
       {},
       {{5, "oSKAMsgImpl::getMsgSeq:moduleName=other not load."}}},
      {"module name differing in case",
       "M/params",
       5022,
       {},
       {{5, "oSKAMsgImpl::getMsgSeq:moduleName=M not load."}}},
      {"delimiters only", "///", 5022, {}, {{5, "oSKAMsgImpl::getMsgSeq:moduleName= not load."}}},
      {"empty path", "", 5022, {}, {}},
  };
  for (const SeqCase& row : cases) {
    // The pointer starts at a live list on the stack, so a call that left the out-parameter
    // untouched shows up as an unchanged address. That check has to come before the unique_ptr,
    // which would otherwise delete a stack object.
    oSKAcommon::ParamList stale;
    oSKAcommon::ParamList* list = &stale;
    int result;
    {
      // The inner block ends this collector before the next row creates its own.
      testutil::TraceCollector collector;
      result = impl_.getMsgSeq(row.tagPath, list);
      ExpectTraces(collector, row.traces, row.label);
    }
    EXPECT_EQ(result, row.result) << row.label;
    // A new list on every result the table lock allows.
    ASSERT_NE(list, &stale) << row.label;
    ASSERT_NE(list, nullptr) << row.label;
    // The caller owns the list even when the result is an error code, so every row frees it here.
    std::unique_ptr<oSKAcommon::ParamList> owned(list);
    Pairs actual;
    for (CORBA::ULong i = 0; i < list->length(); ++i) {
      actual.emplace_back((*list)[i].name.in(), (*list)[i].value.in());
    }
    EXPECT_EQ(actual, row.params) << row.label;
  }
}

// The same layout as SeqCase, with bare names in place of name and value pairs.
struct GroupCase {
  const char* label;
  std::string tagPath;
  int result;
  Names groups;
  std::vector<Trace> traces;
};

TEST_F(CatalogueLists, GroupListByCase) {
  // A child counts as a group when it has a name and its tag is not exactly "param". That is why
  // "upper" (tag Param) and "prefixed" (tag x:param) are listed here while being absent from the
  // parameter list, and why the unnamed group appears in neither.
  const std::vector<GroupCase> cases = {
      {"named non-param children, in order, equal names kept",
       "m/params",
       0,
       {"upper", "prefixed", "g1", "g2", "g2"},
       {}},
      {"the root's groups", "m", 0, {"params", "emptynode", "blanknode", "onlyparams"}, {}},
      {"only params: none", "m/onlyparams", 0, {}, {}},
      {"empty designated element", "m/emptynode", 5022, {}, {}},
      {"whitespace-only designated element", "m/blanknode", 0, {}, {}},
      {"path not in the document", "m/nowhere", 5003, {}, {}},
      {"module not loaded",
       "other/params",
       5022,
       {},
       {{5, "oSKAMsgImpl::getMsgGroups:moduleName=other not load."}}},
      {"delimiters only", "/", 5022, {}, {{5, "oSKAMsgImpl::getMsgGroups:moduleName= not load."}}},
      {"empty path", "", 5022, {}, {}},
  };
  for (const GroupCase& row : cases) {
    // Starts as null, so the non-null check below proves that the call supplied a list, on failing
    // rows too.
    oSKAcommon::StringSeq* groups = nullptr;
    int result;
    {
      testutil::TraceCollector collector;
      result = impl_.getMsgGroups(row.tagPath, groups);
      ExpectTraces(collector, row.traces, row.label);
    }
    EXPECT_EQ(result, row.result) << row.label;
    ASSERT_NE(groups, nullptr) << row.label;
    std::unique_ptr<oSKAcommon::StringSeq> owned(groups);
    Names actual;
    for (CORBA::ULong i = 0; i < groups->length(); ++i) actual.emplace_back((*groups)[i].in());
    EXPECT_EQ(actual, row.groups) << row.label;
  }
}

// The first-child rule holds for parameter values as for messages.
TEST(CatalogueListsEntities, ParamValueOfEntityReferenceIsEmpty) {
  testutil::TempDir dir;
  ExposedImpl impl;
  // The first param holds only an entity reference and the second only a CDATA section. The
  // reference yields an empty value rather than its replacement text, while the CDATA content
  // comes through as "raw".
  const std::string file =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE catalogue [\n"
      "  <!ELEMENT catalogue (param)*>\n"
      "  <!ELEMENT param (#PCDATA)>\n"
      "  <!ATTLIST param name CDATA #IMPLIED>\n"
      "  <!ENTITY product \"Network Manager\">\n"
      "]>\n"
      "<catalogue><param name=\"p\">&product;</param><param name=\"q\">"
      "<![CDATA[raw]]></param></catalogue>\n";
  ASSERT_EQ(impl.init("e", dir.write("e.xml", file), false), 0);
  oSKAcommon::ParamList* list = nullptr;
  // A path of just the module name designates the root element, so the params directly under it
  // are listed.
  ASSERT_EQ(impl.getMsgSeq("e", list), 0);
  std::unique_ptr<oSKAcommon::ParamList> owned(list);
  // Fatal, because the lines after it index both entries.
  ASSERT_EQ(list->length(), 2u);
  EXPECT_STREQ((*list)[0].value.in(), "");
  EXPECT_STREQ((*list)[1].value.in(), "raw");
}

// The lists hold copies: they stay readable after the table and its
// documents are gone (run under AddressSanitizer to see a dangling read).
TEST(CatalogueListsOwnership, ListsOutliveTheirTable) {
  testutil::TempDir dir;
  oSKAcommon::ParamList* list = nullptr;
  oSKAcommon::StringSeq* groups = nullptr;
  {
    // The table lives only in this block, while the two list pointers are declared outside it, so
    // every read below happens after its destruction.
    ExposedImpl impl;
    ASSERT_EQ(impl.init("m", dir.write("m.xml", MessageFile(kListsBody)), false), 0);
    ASSERT_EQ(impl.getMsgSeq("m/params", list), 0);
    ASSERT_EQ(impl.getMsgGroups("m/params", groups), 0);
  }
  std::unique_ptr<oSKAcommon::ParamList> ownedList(list);
  std::unique_ptr<oSKAcommon::StringSeq> ownedGroups(groups);
  ASSERT_EQ(list->length(), 6u);
  // Index 2 follows "a" and "empty"; its value also shows that surrounding whitespace is copied
  // untrimmed.
  EXPECT_STREQ((*list)[2].name.in(), "blank");
  EXPECT_STREQ((*list)[2].value.in(), "  spaced\n ");
  ASSERT_EQ(groups->length(), 5u);
  EXPECT_STREQ((*groups)[2].in(), "g1");
}

// Parameter and group names spelled with character references or declared
// entities are listed in their transcoded form.
TEST(CatalogueListsEntities, ReferencedNamesListedTranscoded) {
  testutil::TempDir dir;
  ExposedImpl impl;
  ASSERT_EQ(impl.init("r", dir.write("r.xml", cattest::ReferencedNamesFile()), false), 0);
  using cattest::Transcoded;

  oSKAcommon::ParamList* list = nullptr;
  ASSERT_EQ(impl.getMsgSeq("r/alarm", list), 0);
  std::unique_ptr<oSKAcommon::ParamList> ownedList(list);
  Pairs params;
  for (CORBA::ULong i = 0; i < list->length(); ++i) {
    params.emplace_back((*list)[i].name.in(), (*list)[i].value.in());
  }
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // separate macro arguments.
  EXPECT_EQ(params, (Pairs{{Transcoded(u"p\u00E9"), "accented param"}, {"link", "entity param"}}));

  oSKAcommon::StringSeq* groups = nullptr;
  ASSERT_EQ(impl.getMsgGroups("r/alarm", groups), 0);
  std::unique_ptr<oSKAcommon::StringSeq> ownedGroups(groups);
  Names names;
  for (CORBA::ULong i = 0; i < groups->length(); ++i) names.emplace_back((*groups)[i].in());
  // The comparison covers order as well as spelling: all seven names must appear in exactly this
  // sequence.
  EXPECT_EQ(names, (Names{Transcoded(u"\u00E9t\u00E9"), Transcoded(u"caf\u00E9"), "linkDown",
                          Transcoded(u"N\u00E9tUp"), "Case", Transcoded(u"g\u00E9"),
                          Transcoded(u"N\u00E9t")}));
}

}  // namespace
