// oska's check beside the library on the same files: the check is a visitor
// of the library's own walks, so what it says a file gives and where it says
// loading fails must be exactly what the library does.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
      if (item.kind == "key") checked.emplace(item.path, item.text);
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
  EXPECT_EQ(report.findings[0].code, "group-slash");
  EXPECT_EQ(report.findings[0].severity, oska::Severity::kWarning);
  EXPECT_EQ(report.findings[0].line, 2u);
  EXPECT_EQ(report.findings[0].message,
            "group \"a/b\" contains \"/\": the registry reads the group at r/a/b instead, and "
            "what this one holds is never read");
}

}  // namespace
