// Writes the benchmark corpus: the same messages as a message file of ours,
// a gettext .po source and an ICU resource-bundle source, plus the files of
// the load and resource benchmarks.
//
//   cc_bench_gen_corpus <directory>
//
// Message i of a group is named "k<i>" and reads MessageText(i); the
// benchmarks and their start-up checks rely on that (bench_support.h).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench_support.h"

namespace {

// Creates each prefix of the path in turn: "/tmp/a/b" makes /tmp, /tmp/a and /tmp/a/b. The empty
// prefix before a leading slash is skipped, and a prefix that already exists is no error, so the
// generator can run again on the same directory.
bool MakeDirs(const std::string& path) {
  std::string partial;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(partial.c_str());
        return false;
      }
    }
    if (i < path.size()) partial += path[i];
  }
  return true;
}

// The XML messages of one group, one per line, as a real file lays them out.
void WriteMessages(std::ofstream& out, const char* element, int count, const char* indent) {
  // Names and texts go out unescaped. That holds as long as no template in MessageText() contains
  // markup characters such as '<' or '&'; the .po and ICU writers rely likewise on there being no
  // quotes or backslashes.
  for (int i = 0; i < count; ++i) {
    out << indent << '<' << element << " name=\"k" << i << "\">" << cc_bench::MessageText(i) << "</"
        << element << ">\n";
  }
}

// The group prefix tells apart sizes that occur in both lists: g10 holds `msg` elements for
// lookups, p10 holds `param` elements and s10 holds named `group` elements for the list
// benchmarks.
bool WriteCatalogue(const std::string& dir) {
  std::ofstream out(dir + "/catalogue.xml");
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n";
  for (int size : cc_bench::kLookupSizes) {
    out << "  <group name=\"g" << size << "\">\n";
    WriteMessages(out, "msg", size, "    ");
    out << "  </group>\n";
  }
  for (int size : cc_bench::kListSizes) {
    out << "  <group name=\"p" << size << "\">\n";
    WriteMessages(out, "param", size, "    ");
    out << "  </group>\n";
    out << "  <group name=\"s" << size << "\">\n";
    WriteMessages(out, "group", size, "    ");
    out << "  </group>\n";
  }
  out << "</catalogue>\n";
  // A failed open leaves the stream in a failed state that later output does not clear, so the
  // open needs no test of its own.
  return static_cast<bool>(out);
}

// The group is called "g" for every size, so the load benchmarks can address "<module>/g" without
// knowing which file was loaded.
bool WriteLoadFile(const std::string& dir, int size) {
  std::ofstream out(cc_bench::LoadFilePath(dir, size));
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n  <group name=\"g\">\n";
  WriteMessages(out, "msg", size, "    ");
  out << "  </group>\n</catalogue>\n";
  return static_cast<bool>(out);
}

// The load file's messages for the peers: context "g" in a .po, table "g"
// in an ICU source.
bool WriteLoadPeers(const std::string& dir, int size) {
  std::ofstream po(cc_bench::LoadPoPath(dir, size));
  // The entry with the empty msgid is the .po header; its charset tells gettext that the texts are
  // UTF-8.
  po << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n";
  for (int i = 0; i < size; ++i) {
    po << "\nmsgctxt \"g\"\nmsgid \"k" << i << "\"\nmsgstr \"" << cc_bench::MessageText(i)
       << "\"\n";
  }
  std::ofstream icu(cc_bench::LoadIcuSourcePath(dir, size));
  // The bundle name repeats the stem of the file name, load_<size>. With nofallback, ICU does not
  // look in parent bundles for a missing key.
  icu << "load_" << size << ":table(nofallback) {\n  g:table {\n";
  for (int i = 0; i < size; ++i)
    icu << "    k" << i << "{\"" << cc_bench::MessageText(i) << "\"}\n";
  icu << "  }\n}\n";
  return static_cast<bool>(po) && static_cast<bool>(icu);
}

bool WriteGroupedFile(const std::string& dir) {
  std::ofstream out(cc_bench::GroupedFilePath(dir));
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n";
  // The names k0 to k9 start again in every group, so a message is identified only by group and
  // name together. With 100 groups of 10 the file holds 1000 messages.
  for (int j = 0; j < cc_bench::kGroupedGroups; ++j) {
    out << "  <group name=\"g" << j << "\">\n";
    WriteMessages(out, "msg", cc_bench::kGroupedSize, "    ");
    out << "  </group>\n";
  }
  out << "</catalogue>\n";
  return static_cast<bool>(out);
}

bool WritePo(const std::string& dir) {
  std::ofstream out(dir + "/bench.po");
  out << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n";
  // "k5" occurs once for every lookup size, so the context g<size> is what keeps the entries
  // distinct. It must match the group part of the gettextKeys that Keys() builds.
  for (int size : cc_bench::kLookupSizes) {
    for (int i = 0; i < size; ++i) {
      out << "\nmsgctxt \"g" << size << "\"\nmsgid \"k" << i << "\"\nmsgstr \""
          << cc_bench::MessageText(i) << "\"\n";
    }
  }
  return static_cast<bool>(out);
}

bool WriteIcu(const std::string& dir) {
  std::ofstream out(dir + "/bench.txt");
  out << "bench:table(nofallback) {\n";
  // Each size gets a table of its own, which lets the same k<i> keys recur without clashing.
  for (int size : cc_bench::kLookupSizes) {
    out << "  g" << size << ":table {\n";
    for (int i = 0; i < size; ++i)
      out << "    k" << i << "{\"" << cc_bench::MessageText(i) << "\"}\n";
    out << "  }\n";
  }
  out << "}\n";
  return static_cast<bool>(out);
}

// key=value lines with blanks around both sides, so the reader's trimming
// does its real work, and a comment at the top.
bool WriteTextResource(const std::string& path, int size) {
  std::ofstream out(path);
  out << "# benchmark resource file\n";
  for (int i = 0; i < size; ++i) out << "k" << i << " = " << cc_bench::MessageText(i) << "\n";
  return static_cast<bool>(out);
}

// cc_bench::kXmlResourceGroups groups under one root, the parameters spread
// evenly over them.
bool WriteXmlResource(const std::string& path, int size) {
  std::ofstream out(path);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resources name=\"res\">\n";
  // The division drops any remainder, so size should be a multiple of kXmlResourceGroups: 10050
  // would still write only 10000 parameters. With 10000, each group gets 100 and g1 holds k100 to
  // k199; the names run on across groups and stay unique.
  const int perGroup = size / cc_bench::kXmlResourceGroups;
  for (int g = 0; g < cc_bench::kXmlResourceGroups; ++g) {
    out << "  <group name=\"g" << g << "\">\n";
    for (int i = g * perGroup; i < (g + 1) * perGroup; ++i) {
      out << "    <param name=\"k" << i << "\">" << cc_bench::MessageText(i) << "</param>\n";
    }
    out << "  </group>\n";
  }
  out << "</resources>\n";
  return static_cast<bool>(out);
}

bool WriteLocale(const std::string& dir) {
  // bench_main.cc exports the data directory as OSKA_ROOT and kLanguage as OSKA_LANGUAGE, so this
  // path has to follow both.
  const std::string langDir = dir + "/platform/conf/locale/" + cc_bench::kLanguage;
  // An ofstream does not create directories, so they must exist before the file is opened.
  if (!MakeDirs(langDir)) return false;
  std::ofstream out(langDir + "/" + cc_bench::kLocaleFile);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<locale name=\"bench\">\n"
      << "  <desc name=\"" << cc_bench::kLocaleGroup << "\">\n";
  for (int i = 0; i < cc_bench::kResourceLookupSize; ++i) {
    out << "    <param name=\"k" << i << "\">" << cc_bench::MessageText(i) << "</param>\n";
  }
  out << "  </desc>\n</locale>\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // MakeDirs() has to come first, since the writers open files below dir. The && chain stops at
  // the first failure.
  bool ok =
      MakeDirs(dir) && WriteCatalogue(dir) && WritePo(dir) && WriteIcu(dir) && WriteLocale(dir);
  // Once ok is false the remaining steps are skipped, but files already written stay in place.
  for (int size : cc_bench::kLoadSizes) {
    ok = ok && WriteLoadFile(dir, size) && WriteLoadPeers(dir, size);
  }
  ok = ok && WriteGroupedFile(dir);
  // The two text files differ in the size in their names, res_100000.txt and res_10000.txt; the
  // XML file shares the size 10000 with the second and differs from it by extension.
  ok = ok &&
       WriteTextResource(cc_bench::TextResourcePath(dir, cc_bench::kTextResourceSize),
                         cc_bench::kTextResourceSize) &&
       WriteTextResource(cc_bench::TextResourcePath(dir, cc_bench::kResourceLookupSize),
                         cc_bench::kResourceLookupSize) &&
       WriteXmlResource(cc_bench::XmlResourcePath(dir, cc_bench::kXmlResourceSize),
                        cc_bench::kXmlResourceSize);
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write the corpus into %s\n", argv[0], dir.c_str());
    return 1;
  }
  return 0;
}
