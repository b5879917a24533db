// Loading a message file of N messages, against the floor of any DOM-based
// load: a bare parse of the same file with the same parser and settings.
//   load/init/N        init(module, path, true): a reload that parses the
//                      file and replaces (so releases) the earlier document
//   load/bare_parse/N  the library's XML file reader with the catalogue's
//                      settings on the same file: open, parse, adopt the
//                      document, release it
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <string>

#include "bench_support.h"
#include "catalogue/oSKAMsg.h"
#include "platform/xmlplatform.h"

namespace {

std::string ModuleName(int size) { return "load" + std::to_string(size); }

std::uint64_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

bool CheckLoad(std::string& why) {
  for (int size : cc_bench::kLoadSizes) {
    const std::string path = cc_bench::LoadFilePath(cc_bench::DataDir(), size);
    const int rc = oSKAcommon::oSKAMsg::instance()->init(ModuleName(size), path, true);
    const std::string last = "k" + std::to_string(size - 1);
    if (rc != 0 || oSKAcommon::oSKAMsg::instance()->getMsg(ModuleName(size) + "/g", last) !=
                       cc_bench::ExpectedText(last)) {
      why = "cannot load " + path + " (" + std::to_string(rc) + ")";
      return false;
    }
  }
  if (!oSKAcommon::XmlPlatformInitialize()) {
    why = "Xerces-C does not initialise";
    return false;
  }
  return true;
}
cc_bench::StartupCheck load_check("the message files load", CheckLoad);

void Init(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::string module = ModuleName(size);
  const std::string path = cc_bench::LoadFilePath(cc_bench::DataDir(), size);
  for (auto _ : state) {
    if (oSKAcommon::oSKAMsg::instance()->init(module, path, true) != 0) {
      state.SkipWithError("init failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize(path)));
}

void BareParse(benchmark::State& state) {
  const std::string path =
      cc_bench::LoadFilePath(cc_bench::DataDir(), static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The catalogue's settings are the reader's defaults.
    oSKAcommon::XmlParseError error;
    oSKAcommon::DOM_Document document =
        oSKAcommon::ReadXmlFile(path, oSKAcommon::XmlReadSettings(), error);
    if (document.isNull()) {
      state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(document.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize(path)));
}

void Register() {
  for (int size : cc_bench::kLoadSizes) {
    benchmark::RegisterBenchmark("load/init", Init)->Arg(size);
    benchmark::RegisterBenchmark("load/bare_parse", BareParse)->Arg(size);
  }
}
const int registered = (Register(), 0);

}  // namespace
