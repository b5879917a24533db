// --format=json on every command: each document parses back (with the JSON
// library) and says field by field what the plain output says.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "jsonout.h"
#include "testutil/testutil.h"
#include "toolrun.h"

namespace {

using nlohmann::json;
using toolrun::Oska;
using toolrun::Sample;
using toolrun::ToolRun;

// Splits at each line break and keeps empty lines. Text after the last break is dropped, so an
// output without its final newline comes back one line short and the comparison fails.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The lines on standard error that the document's errors stand for.
std::string ErrorLines(const json& document) {
  std::string lines;
  // A document without "errors" counts as having none, so the result is empty and has to match an
  // empty standard error. Both members must be strings: the object form used for bytes that are
  // not UTF-8 makes get throw.
  for (const json& error : document.value("errors", json::array())) {
    lines += "oska: " + error["file"].get<std::string>() + ": " +
             error["message"].get<std::string>() + "\n";
  }
  return lines;
}

// The plain line of a finding: "FILE[:LINE[:COLUMN]]: SEVERITY: [ITEM: ]MESSAGE",
// after checking that every member is there with its type.
std::string FindingLine(const json& f) {
  // at() throws when a member is missing. These checks come before the reads below because
  // operator[] on a const document requires the key to exist.
  for (const char* member : {"file", "severity", "code", "message", "item"}) {
    EXPECT_TRUE(f.at(member).is_string()) << member << " in " << f.dump();
  }
  EXPECT_TRUE(f.at("line").is_null() || f.at("line").is_number_unsigned()) << f.dump();
  EXPECT_TRUE(f.at("column").is_null() || f.at("column").is_number_unsigned()) << f.dump();
  std::string line = f["file"].get<std::string>();
  if (!f["line"].is_null()) {
    line += ":" + std::to_string(f["line"].get<unsigned long>());
    if (!f["column"].is_null()) line += ":" + std::to_string(f["column"].get<unsigned long>());
  }
  line += ": " + f["severity"].get<std::string>() + ": ";
  if (!f["item"].get<std::string>().empty()) line += f["item"].get<std::string>() + ": ";
  return line + f["message"].get<std::string>();
}

// Runs `args` plain and with --format=json: the same exit status and
// standard error, and the document parsed.
json Both(std::vector<std::string> args, ToolRun& plain) {
  plain = Oska(args);
  // The option goes right behind the command, so {"get", FILE} becomes {"get", "--format=json",
  // FILE}; args must hold at least the command.
  args.insert(args.begin() + 1, "--format=json");
  const ToolRun structured = Oska(args);
  EXPECT_EQ(structured.exitCode, plain.exitCode) << args[0];
  EXPECT_EQ(structured.err, plain.err) << args[0];
  json document;
  // Output that does not parse is recorded as a failure together with its text, and the caller
  // gets a null document, so its own checks on members run against null.
  try {
    document = json::parse(structured.out);
  } catch (const json::exception& e) {
    ADD_FAILURE() << args[0] << ": not JSON: " << e.what() << "\n" << structured.out;
  }
  return document;
}

TEST(OskaJsonTest, Lookups) {
  const std::string alarmEn = Sample("msg/en_US/alarm.xml");
  const std::string alarmDe = Sample("msg/de_DE/alarm.xml");
  ToolRun plain;

  json get = Both({"get", alarmDe, "alarm/power", "restored"}, plain);
  // Whole documents are compared: member order does not matter, but an extra, missing or retyped
  // member fails. The path is pasted into the JSON text as it is, so it must need no escaping.
  EXPECT_EQ(get, json::parse(R"({"command": "get", "file": ")" + alarmDe +
                             R"(", "tag_path": "alarm/power", "name": "restored", "wide": false,
                              "found": true, "status": 0, "text": "Netzteil %s läuft wieder"})"));
  EXPECT_EQ(get["text"].get<std::string>() + "\n", plain.out);

  json wide = Both({"get", "--wide", alarmDe, "alarm/temperature", "high"}, plain);
  EXPECT_EQ(wide["wide"], true);
  EXPECT_EQ(wide["text"].get<std::string>() + "\n", plain.out);

  // A lookup that finds nothing exits with 1, and "text" is null, which keeps it apart from a text
  // that is empty. The errors have to rebuild standard error exactly.
  json miss = Both({"get", alarmDe, "alarm/link", "flapping"}, plain);
  EXPECT_EQ(plain.exitCode, 1);
  EXPECT_EQ(miss["found"], false);
  EXPECT_EQ(miss["status"], 5022);
  EXPECT_TRUE(miss["text"].is_null());
  EXPECT_EQ(ErrorLines(miss), plain.err);

  json params = Both({"params", alarmEn, "alarm/link"}, plain);
  EXPECT_EQ(params["command"], "params");
  EXPECT_EQ(params["tag_path"], "alarm/link");
  EXPECT_EQ(params["found"], true);
  std::vector<std::string> paramLines;
  for (const json& p : params["params"]) {
    paramLines.push_back(p["name"].get<std::string>() + "=" + p["value"].get<std::string>());
  }
  EXPECT_EQ(paramLines, Lines(plain.out));

  json groups = Both({"groups", alarmEn, "alarm"}, plain);
  EXPECT_EQ(groups["groups"].get<std::vector<std::string>>(), Lines(plain.out));
  EXPECT_EQ(groups["groups"].size(), 3u);

  json noGroups = Both({"groups", alarmEn, "alarm/nothing"}, plain);
  EXPECT_EQ(plain.exitCode, 1);
  EXPECT_EQ(noGroups["found"], false);
  EXPECT_EQ(noGroups["status"], 5003);
  EXPECT_TRUE(noGroups["groups"].empty());

  // The catalogue's own line about a failed load stays out of the document.
  json broken = Both({"get", Sample("faulty/topology.xml"), "topology/router", "added"}, plain);
  EXPECT_EQ(plain.exitCode, 2);
  EXPECT_EQ(broken["status"], 5002);
  EXPECT_EQ(ErrorLines(broken), plain.err);

  json unreadable = Both({"get", Sample("msg/none.xml"), "alarm/link", "down"}, plain);
  EXPECT_EQ(plain.exitCode, 2);
  EXPECT_EQ(unreadable["found"], false);
  // Unlike the faulty file above, which gives 5002, this one leaves the status null, and the
  // reason stands in "errors" with the path as it was given.
  EXPECT_TRUE(unreadable["status"].is_null());
  EXPECT_EQ(unreadable["errors"][0]["file"], Sample("msg/none.xml"));
  EXPECT_EQ(ErrorLines(unreadable), plain.err);
}

TEST(OskaJsonTest, RegistryAndLocaleTable) {
  ToolRun plain;
  json key = Both({"res", "--root", toolrun::Samples(), "--lang", "de_DE", "ui.properties",
                   "ui.xml", "--key", "/res/toolbar/zoomIn"},
                  plain);
  // "files" holds the resolved paths in command line order: below the root, "ui.xml" with language
  // de_DE becomes etc/conf/locale/de_DE/ui.xml.
  EXPECT_EQ(key, json::parse(R"({"command": "res", "root": ")" + toolrun::Samples() +
                             R"(", "language": "de_DE", "files": [")" +
                             Sample("etc/conf/locale/de_DE/ui.properties") + R"(", ")" +
                             Sample("etc/conf/locale/de_DE/ui.xml") +
                             R"("], "key": "/res/toolbar/zoomIn", "found": true,
                                "value": "Vergrößern"})"));
  EXPECT_EQ(key["value"].get<std::string>() + "\n", plain.out);

  // The dump: the registry's own lines, one entry each, whatever the files
  // hold (cut keys and values, repeats, a .XML file read as text).
  const std::vector<std::string> dumps[] = {
      {"--root", toolrun::Samples(), "ui.properties", "ui.xml"},
      {"--root", toolrun::Samples(), "--lang", "de_DE", "ui.xml", "ui.properties"},
      {Sample("faulty/ui.properties"), Sample("faulty/ui.XML")},
  };
  for (const std::vector<std::string>& files : dumps) {
    std::vector<std::string> args = {"res"};
    args.insert(args.end(), files.begin(), files.end());
    json dump = Both(args, plain);
    std::vector<std::string> dumped;
    for (const json& entry : dump["entries"]) {
      // The sentence is rebuilt with the blank that ends each plain line; without it no line would
      // match.
      dumped.push_back("The content of the map key is " + entry["key"].get<std::string>() +
                       ", the value is " + entry["value"].get<std::string>() + " ");
    }
    EXPECT_EQ(dumped, Lines(plain.out)) << files.back();
    EXPECT_FALSE(dump.contains("key"));
  }

  json locale = Both(
      {"locale", "--root", toolrun::Samples(), "--lang", "de_DE", "common.xml", "buttons", "apply"},
      plain);
  // locale finds its file below platform/conf/locale, where res above looks below etc/conf/locale,
  // although both get the same root.
  EXPECT_EQ(locale, json::parse(R"({"command": "locale", "file": ")" +
                                Sample("platform/conf/locale/de_DE/common.xml") +
                                R"(", "group": "buttons", "key": "apply", "found": true,
                                   "value": "Übernehmen"})"));

  json missing =
      Both({"locale", "--root", toolrun::Samples(), "common.xml", "buttons", "help"}, plain);
  EXPECT_EQ(plain.exitCode, 1);
  EXPECT_EQ(missing["found"], false);
  EXPECT_TRUE(missing["value"].is_null());
}

TEST(OskaJsonTest, InvalidUtf8InANameAndAText) {
  testutil::TempDir dir;
  // The literal is split before the last "e" because a hex escape takes every hex digit that
  // follows, so the "e" would become part of \x9F. The menu text holds single Latin-1 bytes, the
  // ok text valid UTF-8.
  const std::string file = dir.write("caf\xE9.properties",
                                     "menu = Caf\xE9 cr\xE8me\nok = Gr\xC3\xBC\xC3\x9F"
                                     "e\n");
  // A text that is not UTF-8 is an object: readable, and its bytes.
  auto bytesOf = [](const std::string& bytes) {
    return json{{"text", oska::ValidUtf8(bytes)}, {"base64", oska::Base64(bytes)}};
  };
  ToolRun plain;
  json value = Both({"res", file, "--key", "menu"}, plain);
  EXPECT_EQ(plain.out, "Caf\xE9 cr\xE8me\n");
  EXPECT_EQ(value["files"], json::array({bytesOf(file)}));
  EXPECT_EQ(value["value"], bytesOf("Caf\xE9 cr\xE8me"));
  EXPECT_EQ(value["value"]["text"], "Caf\\xE9 cr\\xE8me");

  // The form is chosen for each string: in the first entry the key stays a plain string while its
  // value is an object, and the valid text "Grüße" is not wrapped.
  json dump = Both({"res", file, "--dump"}, plain);
  EXPECT_EQ(dump["entries"],
            json::array({json{{"key", "menu"}, {"value", bytesOf("Caf\xE9 cr\xE8me")}},
                         json{{"key", "ok"}, {"value", "Grüße"}}}));

  // A key from the command line takes the same form as bytes from a file. The file in "errors" is
  // an object too, so ErrorLines, which reads strings, is not used here.
  json miss = Both({"res", file, "--key", "caf\xE9"}, plain);
  EXPECT_EQ(plain.exitCode, 1);
  EXPECT_EQ(miss["key"], bytesOf("caf\xE9"));
  EXPECT_EQ(miss["errors"][0]["file"], bytesOf(file));
}

TEST(OskaJsonTest, KeyValueDumpReadsBack) {
  testutil::TempDir dir;
  // The first value contains an "=" of its own, and the value of a ends with a backslash and an n,
  // not with a line break. b stands before a, so file order and key order differ.
  const std::string file = dir.write("kv.properties", "b = two = 2\na=one\\n\nc = Grüße\n");
  const ToolRun kv = Oska({"res", file, "--dump", "--format=kv"});
  EXPECT_EQ(kv.exitCode, 0) << kv.err;
  // The backslash is doubled, so a backslash and n in a value cannot be mistaken for an escaped
  // line break. Non-ASCII text stays as it is, and a now comes before b.
  EXPECT_EQ(kv.out, "a=one\\\\n\nb=two = 2\nc=Grüße\n");
  const ToolRun wrong = Oska({"res", file, "--key", "a", "--format=kv"});
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_EQ(wrong.out, "");
}

TEST(OskaJsonTest, Refs) {
  ToolRun plain;
  const std::vector<std::string> args = {"refs",
                                         "--unused",
                                         "--verbose",
                                         "--catalogue",
                                         Sample("msg"),
                                         "--resources",
                                         Sample("etc/conf/locale"),
                                         "--locale",
                                         Sample("platform/conf/locale"),
                                         Sample("src")};
  json refs = Both(args, plain);
  const std::vector<std::string> lines = Lines(plain.out);
  // The findings, a count line per file with unused items, the summary.
  ASSERT_EQ(refs["findings"].size() + 2, lines.size());
  // The size check above ends the test on a mismatch, so lines[i] exists for each finding here.
  for (std::size_t i = 0; i < refs["findings"].size(); ++i) {
    EXPECT_EQ(FindingLine(refs["findings"][i]), lines[i]);
  }
  EXPECT_EQ(refs["findings"][0]["code"], "undefined-message");
  EXPECT_EQ(refs["findings"][0]["item"], "alarm/fan/stopped");
  EXPECT_EQ(refs["findings"][1]["code"], "unused-resource-key");
  EXPECT_EQ(refs["findings"][1]["item"], "menu.help");
  // One finding covers the key in all three languages, yet the summary below counts it once, under
  // the de_DE file, the first in this list.
  EXPECT_EQ(refs["findings"][1]["files"],
            json::array({Sample("etc/conf/locale/de_DE/ui.properties"),
                         Sample("etc/conf/locale/en_US/ui.properties"),
                         Sample("etc/conf/locale/fr_FR/ui.properties")}));
  EXPECT_EQ(refs["findings"][2]["code"], "not-checked");
  EXPECT_EQ(refs["findings"][2]["function"], "getMsgSeq");
  // The 42 references are the 38 checked plus the 4 not checked; the 1 undefined is not added on
  // top.
  json summary = json::parse(R"({"files": 5, "references": 42, "checked": 38,
                                "undefined": 1, "not_checked": 4, "unused": 1})");
  summary["unused_per_file"] =
      json::array({{{"file", Sample("etc/conf/locale/de_DE/ui.properties")}, {"unused", 1}}});
  EXPECT_EQ(refs["summary"], summary);
}

TEST(OskaJsonTest, CheckAndDiffFindings) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"check of the faulty samples", {"check", Sample("faulty")}},
      {"check of the clean samples", {"check", Sample("msg"), Sample("etc"), Sample("platform")}},
      {"diff of the message files", {"diff", Sample("msg/en_US"), Sample("msg/de_DE")}},
      {"diff of the resource files",
       {"diff", Sample("etc/conf/locale/en_US"), Sample("etc/conf/locale/de_DE")}},
  };
  for (const Case& c : cases) {
    ToolRun plain;
    const json document = Both(c.args, plain);
    EXPECT_EQ(document["command"], c.args[0]) << c.label;
    std::vector<std::string> lines;
    for (const json& finding : document["findings"]) lines.push_back(FindingLine(finding));
    std::vector<std::string> plainLines = Lines(plain.out);
    // Both end with their summary, which the document carries in "total"
    // and "summary".
    if (!plainLines.empty()) plainLines.pop_back();
    EXPECT_EQ(lines, plainLines) << c.label;
  }
  ToolRun plain;
  const json check = Both({"check", Sample("faulty")}, plain);
  EXPECT_EQ(plain.exitCode, 1);
  EXPECT_FALSE(check["findings"].empty());
  EXPECT_EQ(check["files"].size(), 12u);
  const json diff = Both({"diff", Sample("msg/en_US"), Sample("msg/de_DE")}, plain);
  EXPECT_EQ(diff["a"], Sample("msg/en_US"));
  EXPECT_EQ(diff["b"], Sample("msg/de_DE"));
  EXPECT_EQ(diff["total"]["texts"], 19);
  EXPECT_EQ(diff["total"]["missing"], 1);
  EXPECT_EQ(diff["files"][0]["file"], "alarm.xml");
}

// diff and check carry their summary and counts; a file that cannot be
// compared is placed in "errors" and its texts count as not read.
TEST(OskaJsonTest, SummariesCountsAndPlacedErrors) {
  // k changed from "Open" to "Open file" since the old tree while its translation stayed "Ouvrir";
  // l is the same in all three trees. In b, m.xml closes m inside msg, so it cannot be parsed and
  // the two texts of a's m.xml have no counterpart to read.
  testutil::TempDir old;
  testutil::TempDir a;
  testutil::TempDir b;
  old.write("ui.properties", "k = Open\nl = Close\n");
  a.write("ui.properties", "k = Open file\nl = Close\n");
  b.write("ui.properties", "k = Ouvrir\nl = Close\n");
  a.write("m.xml", "<m><msg name=\"x\">One</msg><msg name=\"y\">Two</msg></m>");
  b.write("m.xml", "<m>\n<msg name=\"x\">Un</m>");
  ToolRun plain;
  const json diff = Both({"diff", "--since", old.path(), a.path(), b.path()}, plain);
  // The file that cannot be parsed decides the exit status; findings alone give 1, as the check of
  // the faulty samples shows.
  EXPECT_EQ(plain.exitCode, 2);
  EXPECT_EQ(diff["since"], old.path());
  ASSERT_EQ(diff["errors"].size(), 1u);
  EXPECT_EQ(diff["errors"][0]["file"], b.path() + "/m.xml");
  EXPECT_EQ(diff["errors"][0]["line"], 2);
  EXPECT_TRUE(diff["errors"][0]["column"].is_number_unsigned());
  EXPECT_EQ(ErrorLines(diff), plain.err);
  const json& total = diff["total"];
  // The 4 texts are 2 present (k and l) plus 2 unread (x and y). Of those present, l equals its
  // original and k is outdated, so neither counts as translated and the share is 0.
  EXPECT_EQ(total["texts"], 4);
  EXPECT_EQ(total["present"], 2);
  EXPECT_EQ(total["translatedTexts"], 0);
  EXPECT_EQ(total["unchanged"], 1);
  EXPECT_EQ(total["outdated"], 1);
  EXPECT_EQ(total["unread"], 2);
  EXPECT_DOUBLE_EQ(total["translated"].get<double>(), 0.0);
  const json& summary = diff["summary"];
  // The parse error is not counted here, although "errors" at the top of the document has one
  // entry.
  EXPECT_EQ(summary["errors"], 0);
  EXPECT_EQ(summary["warnings"], 2);
  EXPECT_EQ(summary["failOn"], "warning");
  EXPECT_EQ(summary["failed"], true);
  // The flag makes the test fail when no outdated finding comes at all; otherwise the loop would
  // pass without having checked anything.
  bool sawOutdated = false;
  for (const json& f : diff["findings"]) {
    if (f["code"] != "outdated") continue;
    sawOutdated = true;
    EXPECT_EQ(f["was"], "Open");
    EXPECT_EQ(f["now"], "Open file");
  }
  EXPECT_TRUE(sawOutdated);

  const json check =
      Both({"check", "--ignore", "no-equals", Sample("faulty/ui.properties")}, plain);
  EXPECT_EQ(check["summary"]["files"], 1);
  EXPECT_EQ(check["summary"]["ignored"], 1);
  // The ignored finding is gone from "findings", and those left are all errors.
  EXPECT_EQ(check["summary"]["errors"], check["findings"].size());
}

}  // namespace
