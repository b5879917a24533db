// The reference check: references held against the items of files.
#include "refs.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Items as "kind path", each on line 1 of its file.
std::vector<oska::DefinedItem> Items(const std::vector<std::string>& lines) {
  // The text is cut at the first space only, so a path may itself hold spaces. "message
  // alarm/link/down" gives the kind "message" and the path "alarm/link/down".
  std::vector<oska::DefinedItem> items;
  for (const std::string& line : lines) {
    const std::size_t space = line.find(' ');
    const std::string kind = line.substr(0, space);
    // A kind word that matches no name in the loop below stays kKey, so a misspelt kind yields a
    // key item instead of an error.
    oska::ItemKind parsed = oska::ItemKind::kKey;
    for (oska::ItemKind k : {oska::ItemKind::kMessage, oska::ItemKind::kGroup,
                             oska::ItemKind::kParam, oska::ItemKind::kKey}) {
      if (kind == oska::ItemKindName(k)) parsed = k;
    }
    // Line and column are both 0, which stands for no known place. Findings made from such items
    // are printed by Lines with the file name alone.
    items.push_back({parsed, line.substr(space + 1), 0, 0});
  }
  return items;
}

// Builds the definitions afresh and returns them by value, so a test can add files to its own
// copy. The tests depend on details here: alarm/power/fail exists in one language only,
// alarm/power/ups has a parameter but no message, and "alarm" has no group item of its own
// although references to it count as defined.
oska::Definitions SampleDefinitions() {
  oska::Definitions d;
  oska::AddMessageItems(
      "en/alarm.xml",
      Items({"group alarm/link", "message alarm/link/down", "message alarm/link/up",
             "param alarm/link/severity", "group alarm/power", "message alarm/power/fail",
             "param alarm/power/severity", "group alarm/power/ups",
             "param alarm/power/ups/vendor"}),
      d);
  // The same message in a second file must not become a second finding. The order of these calls
  // also matters: the finding names en/alarm.xml because that file was added first, not because of
  // its spelling.
  oska::AddMessageItems("de/alarm.xml", Items({"group alarm/link", "message alarm/link/down"}), d);
  oska::AddResourceItems("en/ui.properties", Items({"key menu.file", "key menu.help"}), d);
  oska::AddLocaleItems("en/common.xml",
                       Items({"group buttons", "key buttons/ok", "key buttons/cancel"}), d);
  return d;
}

oska::SourceRef Ref(oska::RefKind kind, const std::string& item, unsigned long line = 1) {
  oska::SourceRef ref;
  ref.kind = kind;
  ref.function = "f";
  ref.line = line;
  ref.column = 5;
  ref.literal = true;
  ref.item = item;
  return ref;
}

// Flattens findings to text so that a whole report can be compared in one expectation, with its
// order, and a failure prints readable lines.
std::vector<std::string> Lines(const std::vector<oska::RefFinding>& findings) {
  std::vector<std::string> lines;
  for (const oska::RefFinding& f : findings) {
    std::string place = f.file;
    if (f.line != 0) place += ":" + std::to_string(f.line) + ":" + std::to_string(f.column);
    lines.push_back(f.code + " " + oska::SeverityName(f.severity) + " " + place + ": " + f.item +
                    ": " + f.message);
  }
  return lines;
}

using oska::RefKind;

// Checks one reference at a time, so that a wrong verdict points to one label. The kind decides
// which items count: alarm/link exists for a parameter list, while alarm/power, also a group, is
// no message.
TEST(RefsTest, ReportsWhatNoFileDefines) {
  struct Case {
    const char* label;
    oska::SourceRef ref;
    bool defined;
  };
  const Case cases[] = {
      {"a message", Ref(RefKind::kMessage, "alarm/link/down"), true},
      {"a message only one language has", Ref(RefKind::kMessage, "alarm/power/fail"), true},
      {"a parameter's text through getMsg", Ref(RefKind::kMessage, "alarm/link/severity"), true},
      {"a group is no message", Ref(RefKind::kMessage, "alarm/power"), false},
      {"a missing message", Ref(RefKind::kMessage, "alarm/link/flapping"), false},
      {"a message under another module", Ref(RefKind::kMessage, "topology/link/down"), false},
      {"the parameters of a node", Ref(RefKind::kParams, "alarm/link"), true},
      {"a node without parameters lists none, but exists", Ref(RefKind::kParams, "alarm"), true},
      {"the parameters of a message", Ref(RefKind::kParams, "alarm/link/down"), false},
      {"the groups of the root", Ref(RefKind::kGroups, "alarm"), true},
      {"the groups of a missing node", Ref(RefKind::kGroups, "alarm/fan"), false},
      {"a resource key", Ref(RefKind::kResource, "menu.file"), true},
      {"resource keys are case-sensitive", Ref(RefKind::kResource, "Menu.file"), false},
      {"a locale key", Ref(RefKind::kLocale, "buttons/ok"), true},
      {"a locale group is no key", Ref(RefKind::kLocale, "buttons"), false},
      {"a locale key in a missing group", Ref(RefKind::kLocale, "units/ok"), false},
  };
  const oska::Definitions d = SampleDefinitions();
  for (const Case& c : cases) {
    // The last argument is false, which leaves out the search for unused items.
    const oska::RefsReport report = oska::CheckReferences({{"a.cpp", {c.ref}}}, d, false);
    EXPECT_EQ(report.undefined.empty(), c.defined) << c.label;
    // A literal reference counts as checked whether or not it was found, so the expected number is
    // 1 in the undefined cases too.
    EXPECT_EQ(report.checked, 1u) << c.label;
  }
}

TEST(RefsTest, FindingsNameThePlaceKindAndItem) {
  // Only the fields set below differ from a default SourceRef. With literal left alone the
  // reference is expected among the unchecked ones, shown by its call text because it has no item.
  oska::SourceRef dynamic;
  dynamic.kind = RefKind::kMessage;
  dynamic.function = "getMsg";
  dynamic.line = 7;
  dynamic.column = 3;
  dynamic.call = "getMsg(tag, \"down\")";
  const oska::RefsReport report = oska::CheckReferences(
      {{"src/a.cpp", {Ref(RefKind::kMessage, "alarm/fan/stopped", 4), dynamic}},
       {"src/b.h", {Ref(RefKind::kLocale, "buttons/apply", 9)}}},
      SampleDefinitions(), false);
  // Findings follow the order in which the files were passed. The code, the wording and the item
  // all depend on the reference's kind, so a message and a locale key are both covered.
  EXPECT_EQ(
      Lines(report.undefined),
      (std::vector<std::string>{
          "undefined-message error src/a.cpp:4:5: alarm/fan/stopped: undefined message: no given "
          "file defines it (f)",
          "undefined-locale-key error src/b.h:9:5: buttons/apply: undefined locale key: no given "
          "file defines it (f)"}));
  EXPECT_EQ(
      Lines(report.unchecked),
      (std::vector<std::string>{
          "not-checked info src/a.cpp:7:3: getMsg(tag, \"down\"): not checked: an argument is "
          "not a literal"}));
  EXPECT_TRUE(report.unused.empty());
  // The counts have to add up: 3 references found are 2 checked and 1 not checked, and both
  // checked ones are undefined.
  EXPECT_EQ(oska::FormatSummary(report, false),
            "refs: 2 files scanned, 3 references found, 2 checked, 2 undefined, 1 not checked");
}

// The list is in strictly ascending order, and its neighbours are the hard cases. "m01" has the
// value of "m1" but the longer run, so it follows "m1" and still precedes "m9". The two runs of 20
// digits do not fit in 64 bits, so they must be compared without conversion to such an integer.
// "Ä" comes last, which needs its bytes compared as unsigned values.
TEST(RefsTest, NaturalOrderComparesRunsOfDigitsAsNumbers) {
  const std::vector<std::string> sorted = {"",
                                           "a",
                                           "a/b",
                                           "m",
                                           "m0",
                                           "m1",
                                           "m01",
                                           "m9",
                                           "m10",
                                           "m101",
                                           "m1000",
                                           "m1000a",
                                           "m1000b",
                                           "m18446744073709551616",
                                           "m18446744073709551617",
                                           "n",
                                           "Ä"};
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // A strict order must not put a string before itself, or sorting with it would be undefined
    // behaviour.
    EXPECT_FALSE(oska::NaturalLess(sorted[i], sorted[i])) << sorted[i];
    // Compares all pairs and not just neighbours, 136 for these 17 strings, in both directions.
    // This also catches an order that is not transitive.
    for (std::size_t j = i + 1; j < sorted.size(); ++j) {
      EXPECT_TRUE(oska::NaturalLess(sorted[i], sorted[j])) << sorted[i] << " < " << sorted[j];
      EXPECT_FALSE(oska::NaturalLess(sorted[j], sorted[i])) << sorted[j] << " < " << sorted[i];
    }
  }
}

// The full list of unused items serves as the base, and a case removes what its references reach.
// Groups get no entry of their own, and a parameter is reported under its node: "param
// alarm/link/severity" appears as the parameter list alarm/link.
TEST(RefsTest, ListsWhatNoReferenceReaches) {
  struct Case {
    const char* label;
    std::vector<oska::SourceRef> refs;
    std::vector<std::string> unused;
  };
  // Sorted by file, then by item.
  const std::vector<std::string> all = {
      "unused-parameter-list warning en/alarm.xml: alarm/link: unused parameter list: no reference "
      "reaches it",
      "unused-message warning en/alarm.xml: alarm/link/down: unused message: no reference reaches "
      "it",
      "unused-message warning en/alarm.xml: alarm/link/up: unused message: no reference reaches it",
      "unused-parameter-list warning en/alarm.xml: alarm/power: unused parameter list: no "
      "reference reaches it",
      "unused-message warning en/alarm.xml: alarm/power/fail: unused message: no reference reaches "
      "it",
      "unused-parameter-list warning en/alarm.xml: alarm/power/ups: unused parameter list: no "
      "reference reaches it",
      "unused-locale-key warning en/common.xml: buttons/cancel: unused locale key: no reference "
      "reaches it",
      "unused-locale-key warning en/common.xml: buttons/ok: unused locale key: no reference "
      "reaches it",
      "unused-resource-key warning en/ui.properties: menu.file: unused resource key: no reference "
      "reaches it",
      "unused-resource-key warning en/ui.properties: menu.help: unused resource key: no reference "
      "reaches it",
  };
  // The numbers are positions in the list above, in any order: {2, 3, 9, 7} removes alarm/link/up,
  // the parameters of alarm/power, menu.help and buttons/ok. Adding or moving an entry shifts
  // them, so the cases below must then be renumbered.
  auto without = [&all](std::vector<std::size_t> gone) {
    std::vector<std::string> left;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (std::find(gone.begin(), gone.end(), i) == gone.end()) left.push_back(all[i]);
    }
    return left;
  };
  const Case cases[] = {
      {"nothing referenced", {}, all},
      {"each kind reached by its own lookup",
       {Ref(RefKind::kMessage, "alarm/link/up"), Ref(RefKind::kParams, "alarm/power"),
        Ref(RefKind::kResource, "menu.help"), Ref(RefKind::kLocale, "buttons/ok")},
       without({2, 3, 9, 7})},
      {"a group list reaches the parameter lists at and below it",
       {Ref(RefKind::kGroups, "alarm/power")},
       without({3, 5})},
      {"the root's group list reaches every parameter list",
       {Ref(RefKind::kGroups, "alarm")},
       without({0, 3, 5})},
      {"a group list reaches no message", {Ref(RefKind::kGroups, "alarm/link")}, without({0})},
      {"a name that only starts like a group is not below it",
       {Ref(RefKind::kGroups, "alarm/pow")},
       all},
      {"an undefined reference reaches nothing", {Ref(RefKind::kMessage, "alarm/link")}, all},
  };
  for (const Case& c : cases) {
    const oska::RefsReport report =
        oska::CheckReferences({{"a.cpp", c.refs}}, SampleDefinitions(), true);
    EXPECT_EQ(Lines(report.unused), c.unused) << c.label;
  }
  oska::Definitions placed = SampleDefinitions();
  oska::AddMessageItems("fr/alarm.xml", {{oska::ItemKind::kMessage, "alarm/link/down", 12, 7}},
                        placed);
  oska::AddMessageItems("fr/alarm.xml", {{oska::ItemKind::kMessage, "alarm/link/down", 30, 7}},
                        placed);
  // With no sources at all, nothing is reached, so the findings stand in the order of the full
  // list and position 1 is alarm/link/down.
  const oska::RefsReport report = oska::CheckReferences({}, placed, true);
  // Stops the test if the order has changed, since the files compared next would belong to another
  // item.
  ASSERT_EQ(report.unused[1].item, "alarm/link/down");
  EXPECT_EQ(report.unused[1].files,
            (std::vector<std::string>{"en/alarm.xml", "de/alarm.xml", "fr/alarm.xml"}));
  oska::Definitions french;
  oska::AddResourceItems("fr/ui.properties", {{oska::ItemKind::kKey, "menu.file", 3, 1}}, french);
  EXPECT_EQ(Lines(oska::CheckReferences({}, french, true).unused),
            (std::vector<std::string>{"unused-resource-key warning fr/ui.properties:3:1: "
                                      "menu.file: unused resource key: no reference reaches it"}));
  // The extra places of alarm/link/down add no finding, so the total stays at 10. Passing true is
  // what appends the unused count.
  EXPECT_EQ(oska::FormatSummary(report, true),
            "refs: 0 files scanned, 0 references found, 0 checked, 0 undefined, 0 not checked, "
            "10 unused");
}

// Only the last ending of the last path component decides, and case matters: "d.x/a.h" is a
// source, while "dir.cpp/a" and ".h.o" are not.
TEST(RefsTest, SourceEndings) {
  for (const char* name : {"a.c", "a.cc", "a.cpp", "a.cxx", "a.h", "a.hh", "a.hpp", "d.x/a.h"}) {
    EXPECT_TRUE(oska::IsSourceName(name)) << name;
  }
  for (const char* name : {"a.C", "a.CPP", "a.hxx", "a.txt", "a", "a.cpp~", "dir.cpp/a", ".h.o"}) {
    EXPECT_FALSE(oska::IsSourceName(name)) << name;
  }
}

}  // namespace
