// The hostile shapes of XML resource files that the registry's walk is
// tested on (hostile_walk_test.cc), shared with the test that runs oska's
// check beside the registry on the same files (tests/tools).
#ifndef COMMON_CLIENT_TESTS_ROBUSTNESS_HOSTILE_WALK_FILES_H_
#define COMMON_CLIENT_TESTS_ROBUSTNESS_HOSTILE_WALK_FILES_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace hostile_walk {

inline std::string Repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A chain of `levels` groups "x", each beside a group "x/x" that resolves
// two levels down; two plain levels at the bottom, so the last "x/x"
// addresses a group too.
inline std::string SlashedChain(std::size_t levels) {
  std::string body = "<r>";
  for (std::size_t i = 1; i <= levels; ++i) {
    body += "<g name=\"x\"><param name=\"p\" value=\"v" + std::to_string(i) +
            "\"/><g name=\"x/x\"><param name=\"q\" value=\"hidden\"/></g>";
  }
  return body + "<g name=\"x\"><param name=\"p\" value=\"bottom\"/><g name=\"x\"/></g>" +
         Repeat("</g>", levels) + "</r>";
}

// `count` sibling groups `element` named g0, g1, ... with one parameter each.
inline std::string Siblings(std::size_t count, const char* element) {
  std::string body = "<r>\n";
  for (std::size_t i = 0; i < count; ++i) {
    body += std::string("<") + element + " name=\"g" + std::to_string(i) +
            "\"><param name=\"p\" value=\"Wert " + std::to_string(i) + "\"/></" + element + ">\n";
  }
  return body + "</r>\n";
}

// `depth` nested groups named `name`, with one parameter at the bottom.
inline std::string Deep(std::size_t depth, const std::string& name) {
  return "<r>" + Repeat("<g name=\"" + name + "\">", depth) + "<param name=\"p\" value=\"v\"/>" +
         Repeat("</g>", depth) + "</r>";
}

// The same, with a group at the bottom whose path leads nowhere.
inline std::string DeepFailing(std::size_t depth, const std::string& name) {
  return "<r>" + Repeat("<g name=\"" + name + "\">", depth) + "<g name=\"a/none\"/>" +
         Repeat("</g>", depth) + "</r>";
}

// Names that lead to groups walked already.
struct NamesRow {
  const char* label;
  const char* file;
  std::vector<std::pair<std::string, std::string>> keys;  // every key the walk gives
  std::vector<std::string> absent;
};

inline const std::vector<NamesRow>& NamesLeadingToWalkedGroups() {
  static const std::vector<NamesRow> rows = {
      {"a slashed name before the groups it leads to",
       "<r><g name=\"a/b\"><param name=\"p\" value=\"own\"/></g>"
       "<g name=\"a\"><param name=\"p\" value=\"1\"/><g name=\"b\"><param name=\"p\" value=\"2\"/>"
       "</g></g></r>",
       {{"/r/a/b/p", "2"}, {"/r/a/p", "1"}},
       {}},
      {"a repeated sibling name",
       "<r><g name=\"a\"><param name=\"p\" value=\"first\"/></g>"
       "<g name=\"a\"><param name=\"p\" value=\"second\"/><param name=\"q\" value=\"q\"/></g></r>",
       {{"/r/a/p", "first"}},
       {"/r/a/q"}},
      {"another spelling of a walked group adds no keys of its own",
       "<r><g name=\"a\"><param name=\"p\" value=\"1\"/></g><g name=\"/a\"/><g name=\"a/\"/></r>",
       {{"/r/a/p", "1"}},
       {"/r//a/p", "/r/a//p"}},
  };
  return rows;
}

}  // namespace hostile_walk

#endif  // COMMON_CLIENT_TESTS_ROBUSTNESS_HOSTILE_WALK_FILES_H_
