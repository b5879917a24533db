// oska's check beside the library on the same files: the check is a visitor
// of the library's own walks, so what it says a file gives and where it says
// loading fails must be exactly what the library does.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/msgcodes.h"
#include "catalogue/oSKAMsg.h"
#include "lint.h"
#include "platform/oskataskmgr.h"
#include "registry/oSkaResMgr.h"
#include "robustness/hostile_walk_files.h"
#include "testutil/testutil.h"

namespace {

using Entries = std::map<std::string, std::string>;

// The registry's entries, as PrintResMap() writes them.
Entries RegistryEntries() {
  testing::internal::CaptureStdout();
  oSkaResMgr::Instance()->PrintResMap();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string head = "The content of the map key is ";
  const std::string middle = ", the value is ";
  Entries entries;
  for (std::size_t at = 0; (at = out.find(head, at)) != std::string::npos;) {
    const std::size_t key = at + head.size();
    const std::size_t value = out.find(middle, key);
    const std::size_t end = out.find(" \n", value);
    entries[out.substr(key, value - key)] =
        out.substr(value + middle.size(), end - value - middle.size());
    at = end;
  }
  return entries;
}

struct Row {
  std::string label;
  std::string file;
};

class CheckAgreesTest : public ::testing::Test {
 protected:
  CheckAgreesTest() {
    oSkaSetOutputSink([](const std::string&, int, int) {});
  }
  ~CheckAgreesTest() override {
    oSkaSetOutputSink(nullptr);
    DestroyResMgr();
  }

  // Adds the file to the registry and checks it; the two must agree on
  // whether adding fails and, when it does not, on every key and value.
  void ExpectAgreement(const Row& row) {
    const std::string path = dir_.write("walk.xml", row.file);
    const bool added = oSkaAddResFileWithAbsolute(path) == 1;
    const Entries registry = RegistryEntries();
    oSkaRemoveAllResFile();

    const oska::FileReport report = oska::ReadFile(path, oska::FileKind::kResourceXml);
    bool fails = !report.parsed;
    std::string said;
    for (const oska::Finding& f : report.findings) {
      fails = fails || f.message.find("adding the file fails") != std::string::npos;
      said += "\n  " + f.code + ": " + f.message.substr(0, 200);
    }
    EXPECT_EQ(added, !fails) << row.label << ":" << said;
    if (!added) return;
    Entries checked;
    for (const oska::Item& item : report.items) {
      if (item.kind == oska::ItemKind::kKey) checked.emplace(item.path, item.text);
    }
    EXPECT_EQ(registry.size(), checked.size()) << row.label;
    EXPECT_TRUE(registry == checked) << row.label;
  }

  testutil::TempDir dir_;
};

TEST_F(CheckAgreesTest, ResourceFilesOfTheHostileWalks) {
  std::vector<Row> rows;
  for (const auto& names : hostile_walk::NamesLeadingToWalkedGroups()) {
    rows.push_back({names.label, names.file});
  }
  rows.push_back({"slashed chain", hostile_walk::SlashedChain(40)});
  rows.push_back({"many siblings", hostile_walk::Siblings(40000, "g")});
  rows.push_back({"deep long names", hostile_walk::Deep(4000, std::string(200, 'n'))});
  rows.push_back({"deep failing walk", hostile_walk::DeepFailing(4000, std::string(200, 'n'))});
  for (const Row& row : rows) ExpectAgreement(row);
}

TEST_F(CheckAgreesTest, ResourceGroupNamesWithSlashes) {
  const Row rows[] = {
      {"a group a/b beside a group a with a sub-group b",
       "<r><g name=\"a\"><param name=\"p\" value=\"1\"/><g name=\"b\">"
       "<param name=\"p\" value=\"2\"/></g></g><g name=\"a/b\"/></r>"},
      {"a/b before a",
       "<r><g name=\"a/b\"/><g name=\"a\"><g name=\"b\"><param name=\"p\" "
       "value=\"2\"/></g><param name=\"p\" value=\"1\"/></g></r>"},
      {"a path that leads nowhere", "<r><g name=\"a/b\"><param name=\"p\" value=\"1\"/></g></r>"},
      {"a name of slashes only", "<r><g name=\"//\"/></r>"},
      {"an empty name", "<r><g name=\"\"/></r>"},
      {"a key given twice through a path",
       "<r><g name=\"a\"><param name=\"b/p\" value=\"1\"/><g name=\"b\">"
       "<param name=\"p\" value=\"2\"/></g></g></r>"},
      {"a root name with a slash", "<r name=\"a/b\"><param name=\"p\" value=\"1\"/></r>"},
      {"a root name with a leading slash", "<r name=\"/r\"><param name=\"p\" value=\"1\"/></r>"},
  };
  for (const Row& row : rows) ExpectAgreement(row);
}

// The check's words on the slashed name the registry reads as a path.
TEST_F(CheckAgreesTest, ASlashedGroupThatLeadsElsewhereIsAWarning) {
  const std::string path = dir_.write(
      "ab.xml",
      "<r>\n<g name=\"a/b\"><param name=\"p\" value=\"own\"/></g>\n<g name=\"a\"><g name=\"b\">"
      "<param name=\"p\" value=\"2\"/></g></g>\n</r>");
  const oska::FileReport report = oska::ReadFile(path, oska::FileKind::kResourceXml);
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].code, "group-name-is-path");
  EXPECT_EQ(report.findings[0].severity, oska::Severity::kWarning);
  EXPECT_EQ(report.findings[0].line, 2u);
  EXPECT_EQ(report.findings[0].message,
            "group \"a/b\" contains \"/\": the registry reads the group at r/a/b instead, and "
            "what this one holds is never read");
}

// Every message the check lists is found by a lookup with its text, under
// a module named by one byte (the first segment of a tag path is the caller's module
// name, whatever the root element is called); and what the check says no
// lookup finds, none finds.
TEST_F(CheckAgreesTest, MessagesTheCheckListsAreTheOnesLookupsFind) {
  const std::string group250(250, 'g');
  const struct {
    const char* label;
    std::string file;
    std::vector<std::pair<std::string, std::string>> unfound;  // tag path, name
  } rows[] = {
      {"a group of 250 bytes below a root of nine",
       "<rootgroup><g name=\"" + group250 + "\"><m name=\"m\">found</m></g></rootgroup>",
       {}},
      {"the first name wins",
       "<r><g name=\"x\"><m name=\"a\">1</m><m name=\"a\">2</m></g></r>",
       {}},
      {"a name step before an element-name step",
       "<r><x><m name=\"a\">by tag</m></x><g name=\"x\"><m name=\"b\">by name</m></g></r>",
       {{"a/x", "a"}}},
      {"a nameless element reached by tag", "<r><x><m name=\"a\">1</m></x></r>", {}},
      {"a nameless element after one of the same tag",
       "<r><x><m name=\"a\">1</m></x><x><m name=\"b\">2</m></x></r>",
       {{"a/x", "b"}}},
  };
  int number = 0;
  for (const auto& row : rows) {
    // A module of its own for each file, named by one byte.
    const std::string module(1, static_cast<char>('a' + number++));
    const std::string path = dir_.write(module + ".xml", row.file);
    ASSERT_EQ(oSKAcommon::kMsgSuccess, oSKAcommon::oSKAMsg::instance()->init(module, path, false))
        << row.label;
    const oska::FileReport report = oska::ReadFile(path, oska::FileKind::kMessage);
    std::string said;
    for (const oska::Finding& f : report.findings) said += "\n  " + f.code + ": " + f.message;
    int messages = 0;
    for (const oska::Item& item : report.items) {
      if (item.kind != oska::ItemKind::kMessage) continue;
      ++messages;
      const std::size_t first = item.path.find('/');
      const std::size_t last = item.path.rfind('/');
      const std::string tagPath = module + item.path.substr(first, last - first);
      const std::string name = item.path.substr(last + 1);
      char* text = nullptr;
      EXPECT_EQ(oSKAcommon::kMsgSuccess,
                oSKAcommon::oSKAMsg::instance()->getMsg(tagPath.c_str(), name.c_str(), text))
          << row.label << ": " << tagPath << " " << name << said;
      if (text != nullptr) {
        EXPECT_EQ(item.text, text) << row.label;
      }
      delete[] text;
    }
    EXPECT_GT(messages, 0) << row.label;
    for (const auto& lookup : row.unfound) {
      char* text = nullptr;
      const std::string tagPath = module + lookup.first.substr(1);
      EXPECT_NE(oSKAcommon::kMsgSuccess, oSKAcommon::oSKAMsg::instance()->getMsg(
                                             tagPath.c_str(), lookup.second.c_str(), text))
          << row.label << ": " << lookup.first << " " << lookup.second;
      delete[] text;
      for (const oska::Item& item : report.items) {
        EXPECT_NE(item.path, "r/x/" + lookup.second) << row.label;
      }
    }
    if (std::string(row.label).find("250") != std::string::npos) {
      EXPECT_EQ(said, "") << row.label;
    }
  }
}

}  // namespace
