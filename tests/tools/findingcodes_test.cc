// The one table of finding codes: every code the tool's sources can emit is
// in it, docs/json-output.md lists exactly its rows, and what the tool
// prints on the samples carries only its codes.
#include "findingcodes.h"

#include <dirent.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "jsonout.h"
#include "srcscan.h"
#include "toolrun.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(FindingCodesTest, CodesAreUniqueAndSaidInOneLine) {
  std::set<std::string> seen;
  for (const oska::FindingCode& row : oska::FindingCodes()) {
    EXPECT_TRUE(seen.insert(row.code).second) << row.code;
    EXPECT_EQ(std::string(row.meaning).find('\n'), std::string::npos) << row.code;
  }
}

// Every literal of the tool's sources spelt like a code ("word-word") is a
// code of the table; so are the codes refs makes of its kinds of item.
TEST(FindingCodesTest, EveryCodeTheSourcesUseIsInTheTable) {
  // Spelt like codes, but none: a mark, a PO flag.
  const std::set<std::string> kNotCodes = {"ignore-file", "c-format"};
  const std::string dir = std::string(COMMON_CLIENT_SOURCE_DIR) + "/tools";
  const std::regex literal("\"([a-z][a-z0-9]*(-[a-z0-9]+)+)\"");
  DIR* listing = opendir(dir.c_str());
  ASSERT_NE(listing, nullptr);
  int sources = 0;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.size() < 4 || (name.substr(name.size() - 4) != ".cpp" && name.back() != 'h')) continue;
    ++sources;
    const std::string text = ReadText(dir + "/" + name);
    for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
      const std::string code = (*it)[1];
      if (kNotCodes.count(code) != 0) continue;
      EXPECT_NE(oska::FindFindingCode(code), nullptr) << name << ": \"" << code << "\"";
    }
  }
  closedir(listing);
  EXPECT_GT(sources, 10);
  for (oska::RefKind kind :
       {oska::RefKind::kMessage, oska::RefKind::kParams, oska::RefKind::kGroups,
        oska::RefKind::kResource, oska::RefKind::kLocale}) {
    std::string name = oska::RefKindName(kind);
    for (char& c : name) c = c == ' ' ? '-' : c;
    EXPECT_NE(oska::FindFindingCode("undefined-" + name), nullptr) << name;
    if (kind != oska::RefKind::kGroups) {
      EXPECT_NE(oska::FindFindingCode("unused-" + name), nullptr) << name;
    }
  }
}

TEST(FindingCodesTest, TheDocumentListsTheTable) {
  const std::string doc = ReadText(std::string(COMMON_CLIENT_SOURCE_DIR) + "/docs/json-output.md");
  const std::size_t start = doc.find("\n## Finding codes\n");
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = doc.find("\n## ", start + 1);
  const std::string section = doc.substr(start, end - start);
  const std::regex row(R"(\n\| `([a-z0-9-]+)` \| (error|warning|info) \|)");
  std::map<std::string, std::string> documented;
  for (std::sregex_iterator it(section.begin(), section.end(), row), stop; it != stop; ++it) {
    documented[(*it)[1]] = (*it)[2];
  }
  std::map<std::string, std::string> table;
  for (const oska::FindingCode& code : oska::FindingCodes()) {
    table[code.code] = oska::SeverityName(code.severity);
  }
  EXPECT_EQ(documented, table);
}

// What the tool prints on the samples: every code in the table.
TEST(FindingCodesTest, TheToolPrintsOnlyCodesOfTheTable) {
  const std::string samples = toolrun::Samples();
  const std::vector<std::vector<std::string>> runs = {
      {"check", "--format=json", samples + "/faulty"},
      {"check", "--format=json", "--as", "resource", samples + "/faulty"},
      {"diff", "--format=json", samples + "/msg/en_US", samples + "/msg/fr_FR"},
      {"refs", "--format=json", "--unused", "--verbose", "--catalogue", samples + "/msg",
       "--resources", samples + "/etc/conf/locale", "--locale", samples + "/platform/conf/locale",
       samples + "/src"},
  };
  std::size_t findings = 0;
  for (const auto& args : runs) {
    const toolrun::ToolRun run = toolrun::Oska(args);
    const oska::Json answer = oska::Json::parse(run.out);
    for (const auto& finding : answer["findings"]) {
      ++findings;
      const std::string code = finding["code"];
      const oska::FindingCode* row = oska::FindFindingCode(code);
      EXPECT_NE(row, nullptr) << args[0] << ": " << code;
    }
  }
  EXPECT_GT(findings, 20u);
}

}  // namespace
