// The tool's everyday habits, end to end on the real executable: "-" for
// standard input, --quiet, --color, the progress line on a terminal, and
// refs --unused sorted, counted per file and --exclude'd.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testutil/testutil.h"
#include "toolrun.h"

namespace {

using toolrun::OnTerminal;
using toolrun::Oska;
using toolrun::OskaCommand;
using toolrun::OskaWithInput;
using toolrun::Quote;
using toolrun::Sample;
using toolrun::Shell;
using toolrun::ToolRun;

std::string ReadSample(const std::string& relative) {
  const ToolRun cat = Shell("cat " + Quote(Sample(relative)));
  return cat.out;
}

TEST(OskaStdinTest, CheckAndGetReadOneFileFromStandardInput) {
  // A text resource file: not XML, so read as one; findings name <stdin>.
  const ToolRun text = OskaWithInput({"check", "-"}, ReadSample("faulty/ui.properties"));
  EXPECT_EQ(text.exitCode, 1) << text.err;
  // rfind with position 0 can match at the very start and nowhere else, so a result of 0 tests for
  // a prefix: the finding must be the first thing printed.
  EXPECT_EQ(text.out.rfind("<stdin>:3: error: no \"=\": the line is ignored\n", 0), 0u) << text.out;

  // XML by its first byte; --as decides the kind where the root does not.
  const std::string locale = ReadSample("platform/conf/locale/de_DE/common.xml");
  const ToolRun asLocale = OskaWithInput({"check", "--as", "locale", "-"}, locale);
  EXPECT_EQ(asLocale.exitCode, 0) << asLocale.out << asLocale.err;
  const ToolRun faulty = OskaWithInput({"check", "-"}, ReadSample("faulty/formats.xml"));
  EXPECT_EQ(faulty.exitCode, 1);
  // An XML finding carries line and column, 7:5, where the text resource above had the line alone.
  EXPECT_NE(faulty.out.find("<stdin>:7:5: error: backup/job/count: \"%n\""), std::string::npos)
      << faulty.out;
  EXPECT_EQ(faulty.out.find("oska-stdin"), std::string::npos) << "the copy's name leaked";

  // "-" beside other paths, but only once.
  const ToolRun mixed = OskaWithInput({"check", Sample("msg/en_US/alarm.xml"), "-"},
                                      ReadSample("msg/de_DE/alarm.xml"));
  EXPECT_EQ(mixed.exitCode, 0) << mixed.out << mixed.err;
  // The input itself has its "=", so the failure comes from the second "-".
  const ToolRun twice = OskaWithInput({"check", "-", "-"}, "a=1\n");
  EXPECT_EQ(twice.exitCode, 2);
  EXPECT_EQ(twice.err, "oska: <stdin>: standard input (\"-\") can be read only once\n");

  const std::string alarm = ReadSample("msg/en_US/alarm.xml");
  const ToolRun got = OskaWithInput({"get", "-", "alarm/link", "down"}, alarm);
  EXPECT_EQ(got.exitCode, 0) << got.err;
  EXPECT_EQ(got.out, "Link %s is down\n");
  // The failures differ by status: a name that is absent from a readable file gives 1, while input
  // that cannot be parsed, or is empty, gives 2.
  const ToolRun missing = OskaWithInput({"get", "-", "alarm/link", "gone"}, alarm);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err.rfind("oska: <stdin>: not found: no message \"gone\"", 0), 0u)
      << missing.err;
  const ToolRun broken = OskaWithInput({"get", "-", "alarm/link", "down"}, "<alarm><msg>");
  EXPECT_EQ(broken.exitCode, 2);
  EXPECT_EQ(broken.err.rfind("oska: <stdin>: ", 0), 0u) << broken.err;
  EXPECT_EQ(broken.err.find("oska-stdin"), std::string::npos) << broken.err;
  const ToolRun empty = OskaWithInput({"get", "-", "alarm/link", "down"}, "");
  EXPECT_EQ(empty.exitCode, 2) << empty.out;
}

TEST(OskaQuietTest, PrintsNothingButErrors) {
  // check: only the findings of severity error; the exit status stays.
  const ToolRun loud = Oska({"check", Sample("faulty/formats.xml")});
  const ToolRun quiet = Oska({"check", "--quiet", Sample("faulty/formats.xml")});
  EXPECT_EQ(quiet.exitCode, loud.exitCode);
  EXPECT_NE(loud.out.find(": warning: "), std::string::npos);
  EXPECT_EQ(quiet.out.find(": warning: "), std::string::npos) << quiet.out;
  EXPECT_NE(quiet.out.find(": error: backup/job/count"), std::string::npos) << quiet.out;

  // An answer is no error: get and diff print nothing, and say it by their
  // exit status; an error still reaches standard error. -q before the
  // command works as well.
  const ToolRun found = Oska({"-q", "get", Sample("msg/en_US/alarm.xml"), "alarm/link", "down"});
  EXPECT_EQ(found.exitCode, 0);
  EXPECT_EQ(found.out, "");
  const ToolRun miss = Oska({"get", "--quiet", Sample("msg/en_US/alarm.xml"), "alarm/link", "x"});
  EXPECT_EQ(miss.exitCode, 1);
  EXPECT_EQ(miss.out, "");
  EXPECT_NE(miss.err.find("not found"), std::string::npos);
  const ToolRun diff =
      Oska({"diff", "--quiet", "--stat", Sample("msg/en_US"), Sample("msg/de_DE")});
  EXPECT_EQ(diff.exitCode, 1);
  EXPECT_EQ(diff.out, "");
  const ToolRun unreadable = Oska({"check", "--quiet", Sample("no/such.xml")});
  EXPECT_EQ(unreadable.exitCode, 2);
  EXPECT_NE(unreadable.err.find("cannot read"), std::string::npos);

  // --quiet and JSON output do not go together: the command ends with 2 and leaves standard output
  // empty, though this sample has errors.
  const ToolRun json = Oska({"check", "--quiet", "--format=json", Sample("faulty/formats.xml")});
  EXPECT_EQ(json.exitCode, 2);
  EXPECT_EQ(json.out, "");
}

TEST(OskaColorTest, SeveritiesInColourWhenAskedOrOnATerminal) {
  const std::string file = Sample("faulty/formats.xml");
  // Bold red here and bold magenta below, each with a reset right after the word. The ": " on both
  // sides of the severity stays plain, as the searches expect.
  const std::string red = "\033[1;31merror\033[0m";
  const std::string magenta = "\033[1;35mwarning\033[0m";
  const ToolRun always = Oska({"check", "--color=always", file});
  EXPECT_NE(always.out.find(": " + red + ": backup/job/count"), std::string::npos) << always.out;
  EXPECT_NE(always.out.find(": " + magenta + ": backup/job/size"), std::string::npos);
  const ToolRun before = Oska({"--color", "always", "check", file});
  EXPECT_EQ(before.out, always.out);
  // No terminal stands behind this output, so the default, auto, gives plain text, which then
  // serves as the expected output of the --color=never runs.
  const ToolRun plain = Oska({"check", file});
  EXPECT_EQ(plain.out.find('\033'), std::string::npos) << "auto is off in a pipe";
  EXPECT_EQ(Oska({"check", "--color=never", file}).out, plain.out);
  EXPECT_EQ(Oska({"--color=always", "check", "--color=never", file}).out, plain.out)
      << "the command's own --color wins";

  // env holds shell assignments for the run, and colored says whether the red severity is
  // expected. By the table, NO_COLOR counts when it is not empty, and a --color of always or never
  // beats both it and the terminal.
  struct Case {
    const char* label;
    std::string env;
    std::vector<std::string> args;
    bool colored;
  } cases[] = {
      {"auto on a terminal", "TERM=xterm", {"check", file}, true},
      {"NO_COLOR set", "TERM=xterm NO_COLOR=1", {"check", file}, false},
      {"NO_COLOR empty counts as unset", "TERM=xterm NO_COLOR=", {"check", file}, true},
      {"a dumb terminal", "TERM=dumb", {"check", file}, false},
      {"always beats NO_COLOR", "TERM=xterm NO_COLOR=1", {"check", "--color=always", file}, true},
      {"never on a terminal", "TERM=xterm", {"check", "--color=never", file}, false},
  };
  for (const Case& c : cases) {
    const ToolRun run = OnTerminal(OskaCommand(c.args, c.env));
    EXPECT_EQ(run.exitCode, 1) << c.label << run.out;
    // The finding's text has to be there, or an empty output would satisfy the uncoloured cases.
    EXPECT_NE(run.out.find("backup/job/count"), std::string::npos) << c.label << run.out;
    EXPECT_EQ(run.out.find(red) != std::string::npos, c.colored) << c.label << run.out;
  }

  const ToolRun wrong = Oska({"check", "--color=sometimes", file});
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_EQ(wrong.err,
            "oska: check: --color takes auto, always or never, not \"sometimes\" (see oska check "
            "--help)\n");
}

// The progress line: a check that waits two seconds for its standard input
// on a terminal draws it, then erases it before the answer; without a
// terminal, or with --quiet, there is none.
TEST(OskaProgressTest, ALongCheckOnATerminalShowsItsProgressOnStandardError) {
  testutil::TempDir dir;
  const std::string file = dir.write("ui.properties", "a=1\nb\n");
  // The braces send the output of both commands into one pipe: nothing arrives for two seconds,
  // then the file. The string ends in "|" and needs a command appended.
  const std::string slow = "{ sleep 2; cat " + Quote(file) + "; } | ";
  // --color=never matters on a terminal: with colour, escape codes would stand around "error" and
  // the search for the finding below would fail.
  const ToolRun shown = OnTerminal(slow + OskaCommand({"check", "--color=never", "-"}));
  EXPECT_EQ(shown.exitCode, 1) << shown.out;
  // "\r\033[K" goes back to the start of the line and clears it; the text itself begins at "oska".
  // The input is still awaited after 1s, hence 0 files. Progress is written to standard error but
  // looked for in out, where a terminal run collects both streams.
  const std::size_t line = shown.out.find("\r\033[Koska check: 0 files read, 1s");
  EXPECT_NE(line, std::string::npos) << shown.out;
  const std::size_t finding = shown.out.find("<stdin>:2: error: no \"=\"");
  ASSERT_NE(finding, std::string::npos) << shown.out;
  EXPECT_LT(line, finding);
  // The erase sequence is four bytes: CR, ESC, "[" and "K". rfind looks backwards from the
  // finding, so with the finding at 60 the last erase must start at 56, with nothing between the
  // two.
  EXPECT_EQ(shown.out.rfind("\r\033[K", finding), finding - 4) << "erased before the answer";

  const ToolRun piped = Shell(slow + OskaCommand({"check", "-"}));
  EXPECT_EQ(piped.exitCode, 1);
  EXPECT_EQ(piped.err, "");
  const ToolRun quiet = OnTerminal(slow + OskaCommand({"check", "--quiet", "-"}));
  EXPECT_EQ(quiet.out.find("oska check:"), std::string::npos) << quiet.out;
  // A short command draws nothing: get is never one that takes long.
  const ToolRun get =
      OnTerminal(slow + OskaCommand({"get", "-", "alarm/link", "down"}) + " ; true");
  EXPECT_EQ(get.out.find("oska get:"), std::string::npos) << get.out;
}

// Message names that sort differently as strings and as numbers, in two
// files, each with one name that a reference reaches.
class OskaUnusedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Seven messages, of which the source below reaches one, "used", so six are unused. Sorted as
    // strings, m10, m1000 and m101 would come before m9, and trace10 before trace2.
    dir_.write("msg/alarm.xml",
               "<alarm><group name=\"g\">"
               "<msg name=\"m1000\">a</msg><msg name=\"m101\">b</msg><msg name=\"m9\">c</msg>"
               "<msg name=\"m10\">d</msg><msg name=\"used\">e</msg>"
               "</group><debug name=\"debug\"><msg name=\"trace2\">f</msg>"
               "<msg name=\"trace10\">g</msg></debug></alarm>");
    dir_.write("msg/topology.xml",
               "<topology><map name=\"map\"><msg name=\"n2\">x</msg><msg name=\"n1\">y</msg>"
               "</map></topology>");
    dir_.write("src/a.cpp",
               "void f(M* m) { m->getMsg(\"alarm/g\", \"used\"); m->getMsg(\"topology/map\", "
               "\"n1\"); }\n");
  }

  ToolRun Refs(std::vector<std::string> extra) {
    std::vector<std::string> args = {"refs", "--unused", "--catalogue", dir_.file("msg")};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(dir_.file("src"));
    return Oska(args);
  }

  // The items of the unused lines, and the count lines, in their order.
  std::vector<std::string> Items(const std::string& out) {
    std::vector<std::string> items;
    std::size_t at = 0;
    while (at < out.size()) {
      const std::size_t end = out.find('\n', at);
      // On a last line without a newline end is npos; substr cuts the huge count off at the end of
      // the string.
      const std::string line = out.substr(at, end - at);
      at = end == std::string::npos ? out.size() : end + 1;
      const std::size_t warning = line.find(": warning: ");
      if (warning != std::string::npos) {
        // ": warning: " is 11 characters long, so the item begins at warning + 11 and runs to the
        // next colon: "F:3: warning: alarm/g/m9: ..." gives alarm/g/m9. Warnings are tested for
        // first, as such a line may begin with the folder's path too.
        const std::size_t colon = line.find(':', warning + 11);
        items.push_back(line.substr(warning + 11, colon - warning - 11));
      } else if (line.rfind(dir_.path(), 0) == 0) {
        // The + 1 also drops the slash after the folder. Lines that fit neither test, such as the
        // total, are left out.
        items.push_back(line.substr(dir_.path().size() + 1));  // "msg/FILE: N unused"
      }
    }
    return items;
  }

  // gtest builds a new fixture object for each test, so each one starts from its own folder.
  testutil::TempDir dir_;
};

TEST_F(OskaUnusedTest, SortedNaturallyWithACountPerFile) {
  const ToolRun run = Refs({});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(Items(run.out), (std::vector<std::string>{
                                "alarm/debug/trace2", "alarm/debug/trace10", "alarm/g/m9",
                                "alarm/g/m10", "alarm/g/m101", "alarm/g/m1000", "topology/map/n2",
                                "msg/alarm.xml: 6 unused", "msg/topology.xml: 1 unused"}))
      << run.out;
  // The total is 6 + 1; Items passes over that line, so it is looked for here.
  EXPECT_NE(run.out.find(", 7 unused\n"), std::string::npos) << run.out;
}

TEST_F(OskaUnusedTest, ExcludeLeavesFilesAndGroupsOut) {
  // items is the exact sequence expected. Excluding a whole file drops its count line too, while
  // excluding messages lowers the count: alarm/debug takes two of the six and alarm/g/m1* three,
  // which leaves m9 and "1 unused".
  struct Case {
    const char* label;
    std::vector<std::string> extra;
    std::vector<std::string> items;
  } cases[] = {
      {"a file by its name",
       {"--exclude", "topology.xml"},
       {"alarm/debug/trace2", "alarm/debug/trace10", "alarm/g/m9", "alarm/g/m10", "alarm/g/m101",
        "alarm/g/m1000", "msg/alarm.xml: 6 unused"}},
      {"files by a pattern over the path",
       {"--exclude=*/msg/a*"},
       {"topology/map/n2", "msg/topology.xml: 1 unused"}},
      {"a group, and a pattern over items, repeated",
       {"--exclude", "alarm/debug", "--exclude", "alarm/g/m1*"},
       {"alarm/g/m9", "topology/map/n2", "msg/alarm.xml: 1 unused", "msg/topology.xml: 1 unused"}},
      {"a folder above the files", {"--exclude", "DIR/msg/"}, {}},
      {"a group name only begun is no group",
       {"--exclude", "alarm/deb"},
       {"alarm/debug/trace2", "alarm/debug/trace10", "alarm/g/m9", "alarm/g/m10", "alarm/g/m101",
        "alarm/g/m1000", "topology/map/n2", "msg/alarm.xml: 6 unused",
        "msg/topology.xml: 1 unused"}},
  };
  for (Case& c : cases) {
    for (std::string& arg : c.extra) {
      // "DIR/" stands for the fixture's folder; substr(3) keeps the slash, so DIR/msg/ becomes the
      // folder's path followed by /msg/.
      if (arg.rfind("DIR/", 0) == 0) arg = dir_.path() + arg.substr(3);
    }
    const ToolRun run = Refs(c.extra);
    EXPECT_EQ(Items(run.out), c.items) << c.label << "\n" << run.out;
    EXPECT_EQ(run.exitCode, c.items.empty() ? 0 : 1) << c.label << run.err;
  }
}

// The bash completion, loaded as bash-completion loads it, asked as bash
// asks it: what it offers for the line so far.
std::vector<std::string> Complete(const std::string& line) {
  // $1 is the whole line. COMP_POINT puts the cursor at its end, and read splits it at blanks into
  // COMP_WORDS. read drops a trailing blank, so an empty word is added for a line such as "res
  // --format ", where the value is still to be typed; COMP_CWORD, the index of the last word, is
  // then 3, with the binary as word 0. "--as=r" stays one word, as it has no blank. _oska leaves
  // its offers in COMPREPLY, printed one to a line.
  const std::string script =
      "source /usr/share/bash-completion/bash_completion && source " + Quote(OSKA_COMPLETION) +
      " && COMP_LINE=\"$1\" && COMP_POINT=${#COMP_LINE} && read -ra COMP_WORDS <<< \"$1\" && "
      "{ [[ $1 != *' ' ]] || COMP_WORDS+=(''); } && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && "
      "_oska && printf '%s\\n' \"${COMPREPLY[@]}\"";
  // The first argument after the script becomes $0, hence the filler "complete"; the line comes in
  // as $1. Running inside the samples folder lets path cases such as "check fa" find faulty.
  const ToolRun run =
      Shell("cd " + Quote(toolrun::Samples()) + " && bash -c " + Quote(script) + " complete " +
            Quote(std::string(OSKA_BINARY_FOR_COMPLETION) + " " + line));
  EXPECT_EQ(run.exitCode, 0) << line << run.err;
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < run.out.size()) {
    const std::size_t end = run.out.find('\n', at);
    // With no offers printf still prints one newline; skipping empty lines turns that into an
    // empty list.
    if (end > at) words.push_back(run.out.substr(at, end - at));
    at = end == std::string::npos ? run.out.size() : end + 1;
  }
  return words;
}

TEST(OskaCompletionTest, OffersTheToolsOwnCommandsOptionsAndValues) {
  using Words = std::vector<std::string>;
  // `exact` cases list all the completion may offer; the others what it
  // must offer at least, as more commands and options may come.
  struct Case {
    const char* line;
    Words offered;
    bool exact;
  } cases[] = {
      {"", {"get", "params", "groups", "res", "locale", "check", "diff", "refs"}, false},
      {"g", {"get", "groups"}, true},
      {"--quiet --color always ch", {"check"}, true},
      {"--col", {"--color"}, true},
      {"--color=", {"auto", "always", "never"}, true},
      {"check --as ", {"message", "resource", "locale"}, true},
      {"check --as=r", {"resource"}, true},
      {"res --format ", {"text", "json", "kv"}, true},
      {"get --format ", {"text", "json"}, true},
      {"refs --ex", {"--exclude"}, true},
      {"diff --", {"--format", "--stat", "--quiet", "--color", "--trace", "--help"}, false},
      {"check fa", {"faulty"}, true},
      {"res --root ms", {"msg"}, true},
  };
  for (const Case& c : cases) {
    Words offered = Complete(c.line);
    // Order is not part of the test, and std::includes needs both ranges sorted.
    std::sort(offered.begin(), offered.end());
    Words expected = c.offered;
    std::sort(expected.begin(), expected.end());
    if (c.exact) {
      EXPECT_EQ(offered, expected) << "\"" << c.line << "\"";
    } else {
      EXPECT_TRUE(std::includes(offered.begin(), offered.end(), expected.begin(), expected.end()))
          << "\"" << c.line << "\"";
    }
  }
  // Every command of `oska --help`, and every option of its --help, is
  // offered.
  for (const std::string& command : Complete("")) {
    const ToolRun help = Oska({command, "--help"});
    EXPECT_EQ(help.exitCode, 0) << command;
    const Words options = Complete(command + " --");
    for (const std::string& option : options) {
      // The newline and two spaces demand that the option starts a line of the help text, so a
      // mention within a sentence does not count.
      EXPECT_NE(help.out.find("\n  " + option), std::string::npos) << command << " " << option;
    }
    // An empty list would pass the loop above without a single check.
    EXPECT_FALSE(options.empty()) << command;
  }
}

}  // namespace
