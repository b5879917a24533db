// The tag-path locator and the configuration reader on their documented
// syntax.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <xercesc/sax/SAXParseException.hpp>

#include "platform/ConfigErrorHandler.h"
#include "platform/xmlutil.h"
#include "testutil/testutil.h"
#include "xml_helpers.h"

namespace {

using oSKAcommon::ConfigAdapter;
using oSKAcommon::DOM_Document;
using oSKAcommon::ParamPairList;
using oSKAcommon::StringList;
using oSKAcommon::XMLTagsUtil;
using platform_test::Describe;

// Checks two ways of reading an XML file: a locator that walks a slash-separated path to one
// element, and a configuration adapter that returns named groups and their parameters. The tests
// write small documents into a temporary directory, load them, run tables of paths and compare the
// result with a short description or with lists of names. A document must be loaded before a path
// is resolved, and a failed load or search must leave nothing from the earlier one to be read. The
// last two tests cover the recorder of parse errors and group handles, which must give the same
// answers as paths.
const char kMessageFile[] = R"(<?xml version="1.0"?>
<catalogue name="ignored-root-name">
  <!-- a comment child -->
  <group name="alpha" id="1">
    <msg name="hello">Hello</msg>
    <inner id="1.1"/>
  </group>
  <alpha id="2"/>
  <beta id="3"><leaf id="3.1"/></beta>
  <group name="alpha" id="4"/>
  <named name="beta" id="5"/>
  <x:y xmlns:x="urn:x" name="ns" id="6"/>
  <gamma id="7"><gamma name="deep" id="7.1"/></gamma>
</catalogue>
)";

// Parses the message document afresh for each test. The id attributes in it exist so that a result
// such as group[alpha]#1 tells which of several equally named elements was chosen.
class LocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    document_ = platform_test::ParseMessageFile(dir_.write("messages.xml", kMessageFile));
    ASSERT_FALSE(document_.isNull());
  }

  testutil::TempDir dir_;
  DOM_Document document_;
};

// The first segment stands for the root whatever its text, so "module" and "whatever" both give
// the catalogue. Each further segment is looked for among the direct children, first by name
// attribute and then by element name. For "m/beta" the beta element with id 3 comes earlier in the
// file, yet the element with name="beta" and id 5 is the answer. "m/leaf" fails because leaf lies
// one level further down, inside beta.
TEST_F(LocatorTest, FollowsTheDocumentedSyntax) {
  struct Row {
    const char* label;
    const char* path;
    int status;  // 0 found, else not found
    const char* node;
  } rows[] = {
      {"root by the module's name", "module", 0, "catalogue[ignored-root-name]"},
      {"root by any name", "whatever", 0, "catalogue[ignored-root-name]"},
      {"name attribute first, first match wins", "m/alpha", 0, "group[alpha]#1"},
      {"name attribute before an earlier element name", "m/beta", 0, "named[beta]#5"},
      {"element name when no name attribute matches", "m/gamma", 0, "gamma#7"},
      {"two levels", "m/alpha/inner", 0, "inner#1.1"},
      {"element name then name attribute", "m/gamma/deep", 0, "gamma[deep]#7.1"},
      {"qualified element name as written", "m/x:y", 0, "x:y[ns]#6"},
      {"name attribute of a prefixed element", "m/ns", 0, "x:y[ns]#6"},
      {"leading, doubled and trailing slashes", "/m//alpha/", 0, "group[alpha]#1"},
      {"root alone with slashes", "//m//", 0, "catalogue[ignored-root-name]"},
      {"missing segment", "m/delta", 2, "(null)"},
      {"missing deeper segment", "m/alpha/nothing", 2, "(null)"},
      {"case-sensitive", "m/Alpha", 2, "(null)"},
      {"a message is found like a group", "m/alpha/hello", 0, "msg[hello]"},
      {"grandchild is not a child", "m/leaf", 2, "(null)"},
      {"empty path", "", 1, "(null)"},
      {"slashes only", "///", 1, "(null)"},
  };
  for (const Row& row : rows) {
    XMLTagsUtil locator(row.path);
    const int status = locator.validatePath(document_);
    // Compares just success against failure, so the 1 and 2 in the table document two kinds of
    // miss but are not told apart here. The actual status is printed if the row fails.
    EXPECT_EQ(status != 0, row.status != 0) << row.label << ": status " << status;
    // On a miss the locator must hold a null node, which the table writes as "(null)".
    EXPECT_EQ(Describe(locator.getNode()), row.node) << row.label;
  }
}

// Two ways to have nothing to search: a valid path with a null document, and a default-built
// locator, which has no path, with a valid document. Both must report failure and leave the node
// null.
TEST_F(LocatorTest, NullDocumentAndDefaultLocatorFail) {
  XMLTagsUtil locator("m/alpha");
  EXPECT_NE(locator.validatePath(DOM_Document()), 0);
  EXPECT_EQ(locator.getNode(), nullptr);

  XMLTagsUtil empty;
  EXPECT_NE(empty.validatePath(document_), 0);
  EXPECT_EQ(empty.getNode(), nullptr);
}

TEST_F(LocatorTest, FailedValidationClearsTheEarlierNode) {
  // A locator reused on another document must not hand out a node of the
  // first one.
  XMLTagsUtil locator("m/alpha");
  ASSERT_EQ(locator.validatePath(document_), 0);
  ASSERT_NE(locator.getNode(), nullptr);
  // This document has a root and a child b but no alpha, so the same path that succeeded above
  // must fail on it.
  const DOM_Document other =
      platform_test::ParseMessageFile(dir_.write("other.xml", "<r><b/></r>"));
  EXPECT_NE(locator.validatePath(other), 0);
  EXPECT_EQ(locator.getNode(), nullptr);
}

TEST_F(LocatorTest, CopiesCarryPathAndNode) {
  XMLTagsUtil locator("m/beta");
  ASSERT_EQ(locator.validatePath(document_), 0);
  XMLTagsUtil copy(locator);
  EXPECT_EQ(copy.getNode(), locator.getNode());
  XMLTagsUtil assigned;
  assigned = locator;
  EXPECT_EQ(assigned.getNode(), locator.getNode());
  // Validating the assigned locator again shows that the path was carried over too; equal node
  // pointers alone would not prove that.
  ASSERT_EQ(assigned.validatePath(document_), 0);
  EXPECT_EQ(Describe(assigned.getNode()), "named[beta]#5");
}

TEST_F(LocatorTest, NonAsciiSegmentsMatchAfterTranscoding) {
  // The bytes c3 a9 are the UTF-8 form of one accented letter. The name attribute with id 1 must
  // win over the element of the same name with id 2, and plain "cafe" must reach id 3 instead of
  // being treated as equal.
  const DOM_Document document = platform_test::ParseMessageFile(
      dir_.write("utf8.xml",
                 "<r><g name=\"caf\xc3\xa9\" id=\"1\"/><caf\xc3\xa9 id=\"2\"/><g name=\"cafe\" "
                 "id=\"3\"/></r>"));
  ASSERT_FALSE(document.isNull());
  char* old = setlocale(LC_ALL, nullptr);
  // Copies the name because the pointer from setlocale may be overwritten by the next call. If the
  // UTF-8 locale is not available, that call changes nothing, so skipping the test leaves no
  // locale to restore.
  std::string saved = old != nullptr ? old : "C";
  // Xerces-C's local code page follows the process locale.
  if (setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  XMLTagsUtil byName("m/caf\xc3\xa9");
  EXPECT_EQ(byName.validatePath(document), 0);
  EXPECT_EQ(Describe(byName.getNode()), "g[caf\xc3\xa9]#1");
  XMLTagsUtil ascii("m/cafe");
  EXPECT_EQ(ascii.validatePath(document), 0);
  EXPECT_EQ(Describe(ascii.getNode()), "g[cafe]#3");
  // The locale belongs to the whole process, so it is put back for the tests that run afterwards.
  // The checks above are EXPECT and not ASSERT, so a mismatch still reaches this line.
  setlocale(LC_ALL, saved.c_str());
}

// ---------------------------------------------------------------------------
// ConfigAdapter

const char kConfigFile[] = R"(<?xml version="1.0"?>
<!DOCTYPE config [
  <!ENTITY who "world">
  <!ELEMENT config ANY> <!ELEMENT desc ANY> <!ELEMENT other ANY> <!ELEMENT deep ANY>
  <!ELEMENT leaf ANY> <!ELEMENT param ANY> <!ELEMENT Param ANY>
  <!ATTLIST config name CDATA #IMPLIED> <!ATTLIST desc name CDATA #IMPLIED>
  <!ATTLIST other name CDATA #IMPLIED> <!ATTLIST Param name CDATA #IMPLIED>
  <!ATTLIST param name CDATA #IMPLIED value CDATA #IMPLIED>
]>
<config name="/res">
  <param name="rootParam" value="r"/>
  <desc name="colors">
    <param name="red" value="#f00"/>
    <param name="text">  spaced
 text &amp; &who; <![CDATA[<raw>]]><!-- hidden --></param>
    <param name="empty"></param>
    <param name="both" value="attr">content</param>
    <param name="red" value="second"/>
    <param>no name: a sub-group</param>
    <Param name="cased">a sub-group</Param>
  </desc>
  <desc name="sizes"><param name="small" value="1"/></desc>
  <other name="o1"><deep><param name="d" value="4"/></deep></other>
  <desc>
  </desc>
  <leaf/>
</config>
)";

// Loads the sample configuration before each test. A fatal failure in SetUp keeps the test body
// from running, so the tests can rely on a loaded adapter.
class ConfigAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.write("config.xml", kConfigFile);
    ASSERT_EQ(adapter_.init(path_), 0) << adapter_.lastError().message;
  }

  testutil::TempDir dir_;
  std::string path_;
  ConfigAdapter adapter_;
};

TEST_F(ConfigAdapterTest, RootGroupIsNamedByItsAttributeAsWritten) {
  // The outputs start with old content on purpose: the call must overwrite the name, blank the
  // description and empty the list. The list stays empty even though the root has the parameter
  // rootParam, which is read through getAllSysParam instead.
  std::string name = "stale", desc = "stale";
  ParamPairList params{{"x", "y"}};
  EXPECT_EQ(adapter_.getRootGroup(name, desc, params), 0);
  EXPECT_EQ(name, "/res");
  EXPECT_EQ(desc, "");
  EXPECT_TRUE(params.empty());
}

TEST_F(ConfigAdapterTest, RootGroupFallsBackToTheElementName) {
  ConfigAdapter adapter;
  ASSERT_EQ(
      adapter.init(dir_.write("plain.xml", "<settings><param name='a' value='1'/></settings>")), 0);
  std::string name, desc;
  ParamPairList params;
  EXPECT_EQ(adapter.getRootGroup(name, desc, params), 0);
  EXPECT_EQ(name, "settings");
  ParamPairList found;
  // The element name reported for a root without a name attribute must also work as the first
  // segment of a path.
  EXPECT_EQ(adapter.getAllSysParam("settings", found), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].value, "1");
}

TEST_F(ConfigAdapterTest, ParametersTakeTheValueAttributeElseTheTextAsWritten) {
  ParamPairList params;
  ASSERT_EQ(adapter_.getAllSysParam("/res/colors/", params), 0);
  // Values are kept as written: leading blanks and the line break stay, the entities become "&"
  // and "world", the CDATA section gives its raw text and the comment vanishes. For "both" the
  // value attribute beats the content. The second "red" is not merged with the first, so order and
  // duplicates are part of the result.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"red", "#f00"},   {"text", "  spaced\n text & world <raw>"}, {"empty", ""}, {"both", "attr"},
      {"red", "second"},
  };
  ASSERT_EQ(params.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(params[i].name, expected[i].first) << "row " << i;
    EXPECT_EQ(params[i].value, expected[i].second) << "row " << i;
  }
}

// The root is called "/res" in the file, yet "res", "/res/" and "//res" all reach it, since empty
// segments are dropped. A name attribute hides the element name: "res/other" fails because that
// element answers to "o1", while "res/desc" reaches the desc without a name and not "colors". A
// param with a name is a parameter; the one without a name, and the capitalised Param, count as
// sub-groups.
TEST_F(ConfigAdapterTest, GroupPaths) {
  struct Row {
    const char* label;
    const char* path;
    bool found;
    std::vector<std::string> params;  // names
    std::vector<std::string> groups;
  } rows[] = {
      {"root by name without its slash",
       "res",
       true,
       {"rootParam"},
       {"colors", "sizes", "o1", "desc", "leaf"}},
      {"root with leading and trailing slashes",
       "/res/",
       true,
       {"rootParam"},
       {"colors", "sizes", "o1", "desc", "leaf"}},
      {"root written with its slash",
       "//res",
       true,
       {"rootParam"},
       {"colors", "sizes", "o1", "desc", "leaf"}},
      {"sub-group by name attribute",
       "res/colors",
       true,
       {"red", "text", "empty", "both", "red"},
       {"param", "cased"}},
      {"empty segments ignored", "/res//sizes//", true, {"small"}, {}},
      {"sub-group by element name", "res/o1/deep", true, {"d"}, {}},
      {"element name hidden by the name attribute", "res/other", false, {}, {}},
      {"group without parameters or sub-groups", "res/leaf", true, {}, {}},
      {"group named by element name", "res/desc", true, {}, {}},
      {"unknown sub-group", "res/nothing", false, {}, {}},
      {"unknown root", "other/colors", false, {}, {}},
      {"root name case-sensitive", "Res", false, {}, {}},
      {"parameter is no group", "res/rootParam", false, {}, {}},
      {"empty path", "", false, {}, {}},
      {"slashes only", "//", false, {}, {}},
  };
  for (const Row& row : rows) {
    ParamPairList params;
    StringList groups;
    const int paramResult = adapter_.getAllSysParam(row.path, params);
    const int groupResult = adapter_.getSysParamGroups(row.path, groups);
    // Both queries must agree on whether the path exists. An existing group with nothing in it,
    // such as "res/leaf", is a success with empty lists and differs from a path that leads
    // nowhere.
    EXPECT_EQ(paramResult == 0, row.found) << row.label;
    EXPECT_EQ(groupResult == 0, row.found) << row.label;
    std::vector<std::string> names;
    for (const auto& p : params) names.push_back(p.name);
    EXPECT_EQ(names, row.params) << row.label;
    EXPECT_EQ(groups, row.groups) << row.label;
  }
}

// The tag filters by element name, but the results are the groups' own names. For "desc" under the
// root that gives "colors", "sizes" and, for the element without a name, "desc". A tag that
// matches nothing still succeeds, whereas an unknown path fails.
TEST_F(ConfigAdapterTest, GroupsByTagSelectByElementName) {
  struct Row {
    const char* label;
    const char* path;
    const char* tag;
    bool found;
    std::vector<std::string> groups;
  } rows[] = {
      {"desc groups of the root", "/res/", "desc", true, {"colors", "sizes", "desc"}},
      {"another tag", "/res/", "other", true, {"o1"}},
      {"param is never a sub-group tag", "/res/", "param", true, {}},
      {"tag compared exactly", "/res/", "Desc", true, {}},
      {"no such tag", "/res/", "none", true, {}},
      {"empty tag", "/res/", "", true, {}},
      {"unnamed param element is a sub-group", "/res/colors", "param", true, {"param"}},
      {"unknown path", "/nothing/", "desc", false, {}},
  };
  for (const Row& row : rows) {
    // The entry already in the list must survive, on failure as well, because this query appends
    // and does not clear.
    StringList groups{"kept"};
    const int result = adapter_.getSysParamGroupsByTag(row.path, row.tag, groups);
    EXPECT_EQ(result == 0, row.found) << row.label;
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), row.groups.begin(), row.groups.end());
    EXPECT_EQ(groups, expected) << row.label << ": results are appended";
  }
}

TEST_F(ConfigAdapterTest, FailedInitLeavesNoFileLoaded) {
  struct Row {
    const char* label;
    std::string path;
    bool hasError;
    unsigned long line;
  } rows[] = {
      {"malformed", dir_.write("bad.xml", "<a>\n  <b>\n</a>\n"), true, 3},
      {"empty file", dir_.write("empty.xml", ""), true, 0},
      {"text after the root", dir_.write("trailing.xml", "<a/>\n<b/>"), true, 2},
      {"undeclared prefix", dir_.write("ns.xml", "<p:a/>"), true, 1},
      {"invalid against its DTD",
       dir_.write("invalid.xml", "<!DOCTYPE a [<!ELEMENT a EMPTY>]>\n<a><b/></a>"), true, 2},
      {"missing", dir_.file("missing.xml"), true, 0},
      {"directory", dir_.path(), true, 0},
      {"empty path", "", false, 0},
  };
  for (const Row& row : rows) {
    ConfigAdapter adapter;
    // A good file is loaded first, so the failures below prove that the second init dropped it and
    // did not merely leave a new adapter empty.
    ASSERT_EQ(adapter.init(path_), 0);
    EXPECT_NE(adapter.init(row.path), 0) << row.label;
    std::string name, desc;
    ParamPairList params;
    EXPECT_NE(adapter.getRootGroup(name, desc, params), 0) << row.label;
    EXPECT_EQ(name, "") << row.label;
    StringList groups;
    EXPECT_NE(adapter.getSysParamGroups("res", groups), 0) << row.label;
    EXPECT_NE(adapter.getAllSysParam("res", params), 0) << row.label;
    // The empty path is the one row that fails without a recorded parse error, so callers cannot
    // rely on lastError alone to detect failure; the result of init decides.
    EXPECT_EQ(adapter.lastError().present, row.hasError) << row.label;
    if (row.line != 0) {
      EXPECT_EQ(adapter.lastError().line, row.line) << row.label;
    }
    if (row.hasError) {
      EXPECT_FALSE(adapter.lastError().message.empty()) << row.label;
    }
  }
}

TEST_F(ConfigAdapterTest, LastErrorGivesLineAndColumn) {
  ConfigAdapter adapter;
  ASSERT_NE(adapter.init(dir_.write("bad.xml", "<a>\n  <b></c>\n</a>\n")), 0);
  const oSKAcommon::XmlParseError& error = adapter.lastError();
  ASSERT_TRUE(error.present);
  EXPECT_EQ(error.line, 2u);
  EXPECT_GT(error.column, 0u);
  EXPECT_FALSE(error.message.empty());
  // A later successful init clears it.
  ASSERT_EQ(adapter.init(path_), 0);
  EXPECT_FALSE(adapter.lastError().present);
}

TEST_F(ConfigAdapterTest, InitAgainSwitchesFiles) {
  ASSERT_EQ(adapter_.init(dir_.write("second.xml", "<second><g name='x'/></second>")), 0);
  StringList groups;
  EXPECT_EQ(adapter_.getSysParamGroups("second", groups), 0);
  EXPECT_EQ(groups, StringList{"x"});
  // The root of the first file must be gone; a second init replaces the loaded file and does not
  // add to it.
  EXPECT_NE(adapter_.getSysParamGroups("res", groups), 0);
}

TEST_F(ConfigAdapterTest, PathIsNeverTakenForAUrl) {
  // A path is a local file: "file:" here is a directory name, not a scheme.
  const std::string path = dir_.write("file:/a.xml", "<a/>");
  ConfigAdapter adapter;
  EXPECT_EQ(adapter.init(path), 0) << adapter.lastError().message;
}

TEST_F(ConfigAdapterTest, AssignedAdapterSharesTheFileAndOutlivesTheSource) {
  ConfigAdapter copy;
  {
    ConfigAdapter source;
    ASSERT_EQ(source.init(path_), 0);
    // The source is destroyed at the end of this block, so the reads that follow work only if the
    // copy keeps the loaded document alive by itself.
    copy = source;
  }
  ParamPairList params;
  EXPECT_EQ(copy.getAllSysParam("res/sizes", params), 0);
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0].value, "1");
}

TEST(ConfigErrorHandlerTest, RecordsErrorsNotWarningsAndResets) {
  // Xerces-C has to be initialised before its exception objects are built, since they take memory
  // from its global memory manager.
  ASSERT_TRUE(oSKAcommon::XmlPlatformInitialize());
  ConfigErrorHandler handler;
  EXPECT_FALSE(handler.getSawErrors());
  const XMLCh first[] = u"first";
  const XMLCh second[] = u"second";
  handler.warning(xercesc::SAXParseException(first, nullptr, nullptr, 1, 1));
  EXPECT_FALSE(handler.getSawErrors());
  EXPECT_FALSE(handler.firstError().present);
  handler.error(xercesc::SAXParseException(first, nullptr, nullptr, 4, 9));
  handler.fatalError(xercesc::SAXParseException(second, nullptr, nullptr, 5, 1));
  EXPECT_TRUE(handler.getSawErrors());
  EXPECT_EQ(handler.firstError().line, 4u);
  EXPECT_EQ(handler.firstError().column, 9u);
  EXPECT_EQ(handler.firstError().message, "first");
  handler.resetErrors();
  EXPECT_FALSE(handler.getSawErrors());
  EXPECT_FALSE(handler.firstError().present);
}

// The group queries must answer exactly as the path queries do for the path
// that leads to each group: every sub-group in hand is the group its parent's
// path + "/" + name addresses, with the same parameters and sub-groups.
TEST(ConfigGroupTest, SubGroupsInHandAreWhatTheirPathsAddress) {
  testutil::TempDir dir;
  // The names are chosen so that joining them to a path misleads. A group named "a/b" cannot be
  // reached, because "r/a/b" is split at the slash and leads to the first b inside a. "/a" and
  // "a/" lead to a, the names "" and "/" lead back to r itself, and "a/none" leads nowhere.
  const std::string file = R"(<r>
  <g name="a/b"><param name="p" value="never read"/></g>
  <g name="a"><param name="p" value="a"/>
    <g name="b"><param name="p" value="a/b"/><g name="c"/></g>
    <g name="b"><param name="p" value="second b"/></g>
  </g>
  <g name="/a"/>
  <g name="a/"/>
  <g name="a//b/c"/>
  <g name="a/none"/>
  <g name=""/>
  <g name="/"/>
  <grün><param name="p" value="grün"/></grün>
  <g name="grün/x"/>
  <desc name="a/b"/>
  <desc name="a"/>
  <desc name="zzz"/>
</r>)";
  ConfigAdapter adapter;
  ASSERT_EQ(adapter.init(dir.write("groups.xml", file)), 0) << adapter.lastError().message;

  auto paramsOf = [](const ParamPairList& params) {
    std::vector<std::string> out;
    for (const auto& p : params) out.push_back(p.name + "=" + p.value);
    return out;
  };
  const std::vector<std::pair<std::string, const char*>> expectedAt = {
      {"r/a/b", "a/b"}, {"r/a", "a"}, {"r/a/", "a"}, {"r/grün", "grün"}};
  for (const auto& row : expectedAt) {
    ParamPairList params;
    ASSERT_EQ(adapter.getAllSysParam(adapter.findGroup(row.first), params), 0) << row.first;
    ASSERT_EQ(params.size(), 1u) << row.first;
    EXPECT_EQ(params[0].value, row.second) << row.first;
  }

  // Every listed sub-group of every group reached, against its path.
  std::vector<std::string> paths = {"r"};
  // The list grows while it is walked, which is why it uses an index and copies the path:
  // push_back may move the elements. The limit of 64 stops the walk should groups ever lead round
  // in a circle.
  for (std::size_t i = 0; i < paths.size() && i < 64; ++i) {
    const std::string path = paths[i];
    const oSKAcommon::ConfigGroup group = adapter.findGroup(path);
    ASSERT_FALSE(group.isNull()) << path;
    ParamPairList byPath, byGroup;
    ASSERT_EQ(adapter.getAllSysParam(path, byPath), 0) << path;
    ASSERT_EQ(adapter.getAllSysParam(group, byGroup), 0) << path;
    EXPECT_EQ(paramsOf(byGroup), paramsOf(byPath)) << path;

    // A null tag stands for the query without a filter. That pass alone extends the list of paths,
    // so the "desc" pass does not queue the same groups again.
    for (const char* tag : {static_cast<const char*>(nullptr), "desc"}) {
      StringList names;
      oSKAcommon::SubGroupList subs{{"kept", oSKAcommon::ConfigGroup()}};
      if (tag == nullptr) {
        ASSERT_EQ(adapter.getSysParamGroups(path, names), 0) << path;
        ASSERT_EQ(adapter.getSysParamGroups(group, subs), 0) << path;
      } else {
        ASSERT_EQ(adapter.getSysParamGroupsByTag(path, tag, names), 0) << path;
        ASSERT_EQ(adapter.getSysParamGroupsByTag(group, tag, subs), 0) << path;
      }
      ASSERT_EQ(subs.size(), names.size() + 1) << path << ": results are appended";
      EXPECT_EQ(subs[0].name, "kept");
      for (std::size_t k = 0; k < names.size(); ++k) {
        const oSKAcommon::ConfigSubGroup& sub = subs[k + 1];
        EXPECT_EQ(sub.name, names[k]) << path;
        const std::string subPath = path + "/" + sub.name;
        // Null must match null here: for "a/none" both the group in hand and the path search have
        // to come out empty.
        EXPECT_TRUE(sub.group == adapter.findGroup(subPath)) << subPath;
        // Leaves out null groups and names that lead back to the same group. Without the second
        // check, "" under r would give "r/", then "r//", and so on up to the limit.
        if (tag == nullptr && !sub.group.isNull() && sub.group != group) paths.push_back(subPath);
      }
    }
  }
  // Guards against a walk that ended early and so compared little. Listing r adds nine paths to
  // the first one, for instance "r//a" and "r/zzz".
  EXPECT_GT(paths.size(), 8u);

  // A null group must fail in each query and leave the caller's lists as they were.
  ParamPairList params{{"kept", "1"}};
  oSKAcommon::SubGroupList subs;
  EXPECT_NE(adapter.getAllSysParam(oSKAcommon::ConfigGroup(), params), 0);
  EXPECT_NE(adapter.getSysParamGroups(oSKAcommon::ConfigGroup(), subs), 0);
  EXPECT_NE(adapter.getSysParamGroupsByTag(oSKAcommon::ConfigGroup(), "desc", subs), 0);
  EXPECT_EQ(params.size(), 1u);
  EXPECT_TRUE(subs.empty());
  EXPECT_TRUE(adapter.findGroup("r/a/none").isNull());
}

}  // namespace
