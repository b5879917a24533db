// Time and peak memory of one load of a hostile configuration file, one file
// shape per run (run each shape in a fresh process, so the peak is its own):
//
//   cc_hostile_walks slashed N     registry: N nested groups "x", each also
//                                  holding a group "x/x" (which the reader
//                                  resolves two levels down)
//   cc_hostile_walks siblings N    registry: N sibling groups of one parameter
//   cc_hostile_walks desc N        locale table: N "desc" groups
//   cc_hostile_walks deep N L      registry: N nested groups with L-character
//                                  names, one parameter at the bottom
//
// Prints the file size, the wall time of the load and the process's peak
// resident set (which includes the library's and the file's own footprint).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "locale/oSKAResMgr.h"
#include "platform/oskataskmgr.h"
#include "registry/oSkaResMgr.h"

namespace {

std::string Repeat(const std::string& s, long n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (long i = 0; i < n; ++i) out += s;
  return out;
}

std::string Slashed(long n) {
  // Two plain levels at the bottom, so every "x/x" addresses a group.
  std::string open;
  for (long i = 0; i < n; ++i) {
    open += "<g name=\"x\"><param name=\"p\" value=\"v\"/><g name=\"x/x\"/>";
  }
  return "<r>" + open + "<g name=\"x\"><g name=\"x\"/></g>" + Repeat("</g>", n) + "</r>\n";
}

std::string Siblings(long n, const char* element) {
  std::string body = "<r>\n";
  for (long i = 0; i < n; ++i) {
    body += std::string("<") + element + " name=\"g" + std::to_string(i) +
            "\"><param name=\"p\" value=\"Wert für Gruppe " + std::to_string(i) + "\"/></" +
            element + ">\n";
  }
  return body + "</r>\n";
}

std::string Deep(long n, long nameLength) {
  const std::string name(static_cast<size_t>(nameLength), 'n');
  return "<r>" + Repeat("<g name=\"" + name + "\">", n) + "<param name=\"p\" value=\"v\"/>" +
         Repeat("</g>", n) + "</r>\n";
}

void Write(const std::string& path, const std::string& body) {
  std::ofstream out(path, std::ios::binary);
  out << body;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s slashed|siblings|desc|deep N [L]\n", argv[0]);
    return 2;
  }
  const std::string shape = argv[1];
  const long n = std::atol(argv[2]);
  const long nameLength = argc > 3 ? std::atol(argv[3]) : 200;
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = std::string(tmp != nullptr ? tmp : "/tmp") + "/cc_hostile_walks_" +
                          std::to_string(static_cast<long>(getpid()));
  const std::string localeDir = dir + "/platform/conf/locale/en_US";
  std::string command = "mkdir -p '" + localeDir + "'";
  if (std::system(command.c_str()) != 0) return 2;
  setenv("OSKA_ROOT", dir.c_str(), 1);
  setenv("OSKA_LANGUAGE", "en_US", 1);
  oSkaSetOutputSink([](const std::string&, int, int) {});

  std::string body;
  std::string path;
  if (shape == "desc") {
    body = Siblings(n, "desc");
    path = localeDir + "/walk.xml";
  } else {
    body = shape == "slashed"    ? Slashed(n)
           : shape == "siblings" ? Siblings(n, "g")
                                 : Deep(n, nameLength);
    path = dir + "/walk.xml";
  }
  Write(path, body);
  const size_t size = body.size();
  body.clear();
  body.shrink_to_fit();

  const auto start = std::chrono::steady_clock::now();
  int result = 0;
  if (shape == "desc") {
    result = oSKAcommon::oSKAResMgr::instance()->initialize("walk.xml") ? 1 : 0;
  } else {
    result = oSkaAddResFileWithAbsolute(path);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s n=%ld file=%zu bytes result=%d time=%.3f s peak_rss=%.1f MiB\n", shape.c_str(), n,
              size, result, seconds, usage.ru_maxrss / 1024.0);
  command = "rm -rf '" + dir + "'";
  return std::system(command.c_str()) == 0 ? 0 : 1;
}
