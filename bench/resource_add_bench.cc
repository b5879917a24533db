// Adding resource files to the registry, against a bare reader:
//   resadd/text/N            AddResFileWithAbsolute of N key=value lines
//   resadd/bare_loop/N       std::getline + trim + std::map insert over the
//                            same file
//   resadd/xml/N             AddResFileWithAbsolute of an XML resource file
//                            of N parameters (100 groups)
//   resadd/bare_parse_xml/N  the library's XML file reader on that file, with
//                            the configuration reader's settings
// The registry is emptied before every add, outside the timed region, so
// every add inserts every key.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <string>

#include "bench_support.h"
#include "platform/xmlplatform.h"
#include "registry/oSkaResMgr.h"

namespace {

// Times adding resource files to the registry, and reading the same files without it as a
// baseline. A startup check first adds both files and looks up the last key of each. The text and
// XML benchmarks then share one loop that stops the timer while it empties the registry, so they
// differ only in the file they pass. The two bare readers keep their results in local variables
// and leave the registry alone. A static initializer at the end registers all four benchmarks.
bool CheckAdd(std::string& why) {
  const std::string dir = cc_bench::DataDir();
  const std::string text = cc_bench::TextResourcePath(dir, cc_bench::kTextResourceSize);
  const std::string xml = cc_bench::XmlResourcePath(dir, cc_bench::kXmlResourceSize);
  // Both files are added before either is looked up, so the lookup of the text key also shows that
  // the XML add kept it.
  if (oSkaAddResFileWithAbsolute(text) != 1 || oSkaAddResFileWithAbsolute(xml) != 1) {
    why = "cannot add " + text + " and " + xml;
    return false;
  }
  const std::string last = "k" + std::to_string(cc_bench::kTextResourceSize - 1);
  const std::string* value = oSkaGetResString(last);
  if (value == nullptr || *value != cc_bench::ExpectedText(last)) {
    why = "the text resource file does not give " + last;
    return false;
  }
  // The group number follows from the index: with 1000 parameters in 100 groups, perGroup is 10
  // and index 999 gives /res/g99/k999.
  const int perGroup = cc_bench::kXmlResourceSize / cc_bench::kXmlResourceGroups;
  const int lastIndex = cc_bench::kXmlResourceSize - 1;
  const std::string key =
      "/res/g" + std::to_string(lastIndex / perGroup) + "/k" + std::to_string(lastIndex);
  value = oSkaGetResString(key);
  if (value == nullptr || *value != cc_bench::ExpectedText("k" + std::to_string(lastIndex))) {
    why = "the XML resource file does not give " + key;
    return false;
  }
  oSkaRemoveAllResFile();
  return true;
}
cc_bench::StartupCheck add_check("the resource files add", CheckAdd);

void AddFile(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    state.PauseTiming();
    oSkaRemoveAllResFile();
    state.ResumeTiming();
    if (oSkaAddResFileWithAbsolute(path) != 1) {
      state.SkipWithError("add failed");
      break;
    }
  }
  oSkaRemoveAllResFile();
}

void AddText(benchmark::State& state) {
  AddFile(state, cc_bench::TextResourcePath(cc_bench::DataDir(), static_cast<int>(state.range(0))));
}

void AddXml(benchmark::State& state) {
  AddFile(state, cc_bench::XmlResourcePath(cc_bench::DataDir(), static_cast<int>(state.range(0))));
}

// Strips blanks from both ends in place. An all-blank string has no last non-blank, so the first
// erase starts at 0 and empties it.
void Trim(std::string& s) {
  static const char kBlanks[] = " \t\n\v\f\r";
  const std::size_t last = s.find_last_not_of(kBlanks);
  s.erase(last == std::string::npos ? 0 : last + 1);
  s.erase(0, s.find_first_not_of(kBlanks));
}

void BareLoop(benchmark::State& state) {
  const std::string path =
      cc_bench::TextResourcePath(cc_bench::DataDir(), static_cast<int>(state.range(0)));
  // Declared outside the loop so that freeing the previous iteration's nodes falls under the
  // paused timer.
  std::map<std::string, std::string> table;
  for (auto _ : state) {
    state.PauseTiming();
    table.clear();
    state.ResumeTiming();
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      Trim(line);
      if (line.empty() || line[0] == '#') continue;
      // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c".
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = line.substr(0, eq);
      std::string value = line.substr(eq + 1);
      Trim(key);
      Trim(value);
      table.emplace(std::move(key), std::move(value));
    }
  }
  // Checks the last iteration's table after timing. An unopened file, a skipped line or a
  // duplicate key, which emplace drops, leaves fewer than N entries.
  if (table.size() != static_cast<std::size_t>(state.range(0))) {
    state.SkipWithError("the bare loop misread the file");
  }
}

void BareParseXml(benchmark::State& state) {
  const std::string path =
      cc_bench::XmlResourcePath(cc_bench::DataDir(), static_cast<int>(state.range(0)));
  // The configuration reader's settings.
  oSKAcommon::XmlReadSettings settings;
  settings.entityReferenceNodes = false;
  for (auto _ : state) {
    oSKAcommon::XmlParseError error;
    // The document is local to the iteration, so letting go of it is timed along with the parse.
    oSKAcommon::DOM_Document document = oSKAcommon::ReadXmlFile(path, settings, error);
    if (document.isNull()) {
      state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(document.get());
  }
}

// Uses the sizes CheckAdd uses, so each benchmark reads a file that the check has already added.
void Register() {
  benchmark::RegisterBenchmark("resadd/text", AddText)->Arg(cc_bench::kTextResourceSize);
  benchmark::RegisterBenchmark("resadd/bare_loop", BareLoop)->Arg(cc_bench::kTextResourceSize);
  benchmark::RegisterBenchmark("resadd/xml", AddXml)->Arg(cc_bench::kXmlResourceSize);
  benchmark::RegisterBenchmark("resadd/bare_parse_xml", BareParseXml)
      ->Arg(cc_bench::kXmlResourceSize);
}
// The comma operator runs Register and yields 0; initialising this constant is what registers the
// benchmarks.
const int registered = (Register(), 0);

}  // namespace
