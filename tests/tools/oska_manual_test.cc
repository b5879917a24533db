// The manuals against the tool: every command that `oska --help` lists and
// every option that `oska COMMAND --help` lists is in oska(1) as man shows
// it (a command's own options in its section, the options every command
// takes in OPTIONS), with the sections a reader looks for; oska-files(5)
// covers each kind of file; and the README names every command and option.
// The lists come from the tool, so a command or option added later is
// checked without changing this test.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "toolrun.h"

namespace {

using toolrun::Oska;
using toolrun::Quote;
using toolrun::Shell;
using toolrun::ToolRun;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// The lines of one "NAME:" part of a help text (up to the next blank line).
std::vector<std::string> Part(const std::string& help, const std::string& name) {
  std::vector<std::string> part;
  bool in = false;
  for (const std::string& line : SplitLines(help)) {
    if (line == name + ":") {
      in = true;
    } else if (line.empty()) {
      in = false;
    } else if (in) {
      part.push_back(line);
    }
  }
  return part;
}

// The commands of `oska --help`.
std::vector<std::string> Commands() {
  std::vector<std::string> commands;
  for (const std::string& line : Part(Oska({"--help"}).out, "commands")) {
    if (line.size() > 2 && line[2] != ' ')
      commands.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return commands;
}

// The option names ("--as", "-q") of the "options:" part of a help text.
std::vector<std::string> Options(const std::string& help) {
  std::vector<std::string> options;
  for (const std::string& line : Part(help, "options")) {
    if (line.rfind("  -", 0) != 0) continue;
    std::size_t at = 2;
    while (at < line.size() && line[at] == '-') {
      const std::size_t end = line.find_first_of(" ,", at);
      options.push_back(line.substr(at, end - at));
      if (end == std::string::npos || line.compare(end, 3, ", -") != 0) break;
      at = end + 2;
    }
  }
  return options;
}

// The page as man shows it, one section per heading ("COMMANDS"), and each
// command's subsection under its own name ("oska check").
std::map<std::string, std::string> Render(const std::string& page) {
  // Wide enough that no line is folded; col -bx: plain characters, spaces.
  const ToolRun man = Shell("MANWIDTH=2000 man --warnings -l " + Quote(page) + " | col -bx");
  EXPECT_EQ(man.exitCode, 0) << man.err;
  EXPECT_EQ(man.err, "") << "man warns";
  std::map<std::string, std::string> sections;
  std::string current = "HEAD";
  for (const std::string& line : SplitLines(man.out)) {
    if (!line.empty() && line[0] != ' ') {
      current = line;
    } else if (line.rfind("   ", 0) == 0 && line.size() > 3 && line[3] != ' ' &&
               line.rfind("   oska ", 0) == 0 && line.find("  ", 3) == std::string::npos) {
      current = line.substr(3);
    }
    sections[current] += line + "\n";
  }
  return sections;
}

TEST(OskaManualTest, EveryCommandAndOptionIsInTheManual) {
  const std::map<std::string, std::string> page = Render(OSKA_MANUAL_1);
  const std::string top = Oska({"--help"}).out;
  const std::vector<std::string> commands = Commands();
  ASSERT_GE(commands.size(), 8u) << top;
  const std::vector<std::string> common = Options(top);
  ASSERT_FALSE(common.empty());
  const std::set<std::string> everyCommands(common.begin(), common.end());
  // An option begins a tagged paragraph, or follows another in one.
  auto tagged = [](const std::string& text, const std::string& option) {
    return text.find("\n       " + option) != std::string::npos ||
           text.find(", " + option) != std::string::npos;
  };
  for (const std::string& option : common) {
    EXPECT_TRUE(tagged(page.at("OPTIONS"), option)) << option;
  }
  for (const std::string& command : commands) {
    const std::string heading = "oska " + command;
    ASSERT_EQ(page.count(heading), 1u) << "no section for " << command;
    const std::string& section = page.at(heading);
    EXPECT_NE(page.at("SYNOPSIS").find("       oska " + command + " "), std::string::npos)
        << command;
    const ToolRun help = Oska({command, "--help"});
    ASSERT_EQ(help.exitCode, 0) << command;
    const std::vector<std::string> options = Options(help.out);
    EXPECT_FALSE(options.empty()) << command;
    for (const std::string& option : options) {
      if (everyCommands.count(option) != 0) continue;
      EXPECT_TRUE(tagged(section, option)) << command << " " << option << "\n" << section;
    }
    // Its examples, in its section and in EXAMPLES.
    for (const std::string& line : SplitLines(help.out)) {
      if (line.rfind("  oska ", 0) != 0) continue;
      EXPECT_NE(section.find(line.substr(2)), std::string::npos) << line;
      EXPECT_NE(page.at("EXAMPLES").find(line.substr(2)), std::string::npos) << line;
    }
  }
  for (const char* name : {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "ENVIRONMENT",
                           "EXIT STATUS", "FILES", "EXAMPLES", "SEE ALSO"}) {
    EXPECT_EQ(page.count(name), 1u) << name;
  }
  for (const char* variable : {"OSKA_ROOT", "OSKA_LANGUAGE", "OSKA_TRACE_LEVEL", "NO_COLOR"}) {
    EXPECT_NE(page.at("ENVIRONMENT").find("       " + std::string(variable) + "\n"),
              std::string::npos)
        << variable;
  }
  for (const char* status : {"0", "1", "2"}) {
    EXPECT_NE(page.at("EXIT STATUS").find("\n       " + std::string(status) + " "),
              std::string::npos)
        << status << page.at("EXIT STATUS");
  }
}

TEST(OskaManualTest, TheFilesPageCoversEveryKindOfFile) {
  const std::map<std::string, std::string> page = Render(OSKA_MANUAL_5);
  for (const char* name : {"NAME", "MESSAGE FILES", "LOCALE FILES", "RESOURCE FILES",
                           "COMPILED MESSAGE FILES", "SEE ALSO"}) {
    EXPECT_EQ(page.count(name), 1u) << name;
  }
  EXPECT_NE(page.at("DESCRIPTION").find("docs/file-formats.md"), std::string::npos);
  EXPECT_NE(page.at("COMPILED MESSAGE FILES").find("oska compile"), std::string::npos);
}

TEST(OskaManualTest, TheReadmeNamesEveryCommandAndOption) {
  const std::string readme = Shell("cat " + Quote(OSKA_README)).out;
  ASSERT_FALSE(readme.empty());
  for (const std::string& command : Commands()) {
    EXPECT_NE(readme.find("**" + command + "**"), std::string::npos) << command;
    for (const std::string& option : Options(Oska({command, "--help"}).out)) {
      EXPECT_NE(readme.find(option), std::string::npos) << command << " " << option;
    }
  }
}

}  // namespace
