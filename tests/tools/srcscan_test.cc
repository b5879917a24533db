// The source lexer and the lookup scanner, on snippets of C++.
#include "srcscan.h"

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// "LINE:COLUMN kind item" for a literal call, "LINE:COLUMN not checked CALL"
// for any other.
std::vector<std::string> Describe(const std::string& source) {
  // Runs the scanner and turns its references into text, in the order they were found, so that a
  // case can state its result as plain strings.
  std::vector<std::string> lines;
  for (const oska::SourceRef& ref : oska::ScanSource(source)) {
    std::string line = std::to_string(ref.line) + ":" + std::to_string(ref.column) + " ";
    // The item has a meaning only for a literal call. For any other call the scanner's copy of the
    // call text is shown in its place.
    line += ref.literal ? std::string(oska::RefKindName(ref.kind)) + " " + ref.item
                        : "not checked " + ref.call;
    lines.push_back(line);
  }
  return lines;
}

// One snippet with the full list of references expected from it. An empty list states that the
// scanner must report nothing, not even an unchecked call.
struct ScanCase {
  const char* label;
  std::string source;
  std::vector<std::string> refs;
};

// The place is that of the function's name, not of the object before it: in "msg->getMsg" it is
// column 6. Lines and columns are those of the text as written, so a backslash at a line's end
// still advances the line count. The item is made of the arguments that name it, joined by "/", as
// "alarm/link" and "down" become alarm/link/down.
TEST(SrcScanTest, FindsTheLookupsASourceMakes) {
  // Escapes must be decoded before adjacent literals are joined. "\x41" followed by "b" gives
  // "Ab", whereas joining first would read one longer hex escape. An octal escape takes at most
  // three digits, so \1012 is "A" and then "2". Encoding depends on the lookup: U+00E9 becomes the
  // two bytes C3 A9, but wgetMsg keeps the low 8 bits, so U+20AC becomes AC. In unchecked calls,
  // line breaks and indentation shrink to one space, or to none after an opening bracket.
  const ScanCase cases[] = {
      {"a call through a pointer",
       "msg->getMsg(\"alarm/link\", \"down\");",
       {"1:6 message alarm/link/down"}},
      {"through the facade's accessor",
       "oSKAcommon::oSKAMsg::instance()->getMsg(\"alarm/link\", \"down\", text);",
       {"1:34 message alarm/link/down"}},
      {"every lookup and its kind",
       "a.sgetMsg(\"alarm/link\", \"up\", w);\n"
       "a.getMsgSeq(\"alarm/link\", list);\n"
       "a.getMsgGroups(\"alarm\", groups);\n"
       "r->GetResString(\"menu.file\");\n"
       "oSkaGetResString(\"menu.help\", fallback);\n"
       "t->getResource(\"buttons\", \"ok\");\n"
       "t->getResourceW(\"units\", \"bandwidth\");\n",
       {"1:3 message alarm/link/up", "2:3 parameter list alarm/link", "3:3 group list alarm",
        "4:4 resource key menu.file", "5:1 resource key menu.help", "6:4 locale key buttons/ok",
        "7:4 locale key units/bandwidth"}},
      {"line comments hide calls",
       "// msg->getMsg(\"alarm/old\", \"gone\");\nx.getMsg(\"alarm/link\", \"up\");",
       {"2:3 message alarm/link/up"}},
      {"a line comment continued by a backslash",
       "// hidden \\\ngetMsg(\"alarm/old\", \"gone\");\ngetMsg(\"alarm/link\", \"up\");",
       {"3:1 message alarm/link/up"}},
      {"block comments hide calls over lines",
       "/* getMsg(\"a/b\", \"c\")\n   getMsg(\"d/e\", \"f\") */ getMsg(\"alarm/link\", \"up\");",
       {"2:26 message alarm/link/up"}},
      {"a call spelled inside a string is text",
       "puts(\"getMsg(\\\"alarm/x\\\", \\\"y\\\")\");",
       {}},
      {"a quote in a character literal opens no string",
       "char q = '\"'; getMsg(\"alarm/link\", \"down\");",
       {"1:15 message alarm/link/down"}},
      {"a digit separator opens no character literal",
       "int n = 1'000; getMsg(\"alarm/link\", \"down\"); char c = 'x';",
       {"1:16 message alarm/link/down"}},
      {"a raw string hides a call and holds quotes",
       "auto s = R\"x(getMsg(\"a/b\", \"c\") )\" )x\"; getMsg(\"alarm/link\", \"down\");",
       {"1:41 message alarm/link/down"}},
      {"raw strings as arguments",
       "getMsg(R\"(alarm/link)\", R\"d(do)\"wn)d\");",
       {"1:1 message alarm/link/do)\"wn"}},
      {"a raw string keeps its backslash-newline",
       "getMsg(R\"(alarm\\\nlink)\", \"down\");",
       {"1:1 message alarm\\\nlink/down"}},
      {"adjacent literals concatenated, comments between",
       "getMsg(\"alarm/\" \"link\", \"do\" /* half */ \"wn\");\n"
       "getMsg(\"alarm\"\n       \"/power\", \"fail\");",
       {"1:1 message alarm/link/down", "2:1 message alarm/power/fail"}},
      {"escapes",
       "getMsg(\"a\\tb\\\\c\\\"d\\101\\1012\", \"\\x41\" \"b\\?\\'\");",
       {"1:1 message a\tb\\c\"dAA2/Ab?'"}},
      {"a universal character name in a narrow literal is UTF-8",
       "getMsg(\"alarm/temp\\u00e9rature\", \"high\");",
       {"1:1 message alarm/temp\xC3\xA9rature/high"}},
      {"UTF-8 literals as written",
       "getMsg(u8\"alarm/temp\xC3\xA9rature\", u8\"high\");",
       {"1:1 message alarm/temp\xC3\xA9rature/high"}},
      {"wide literals",
       "msg->wgetMsg(L\"alarm/link\", L\"down\", text);",
       {"1:6 message alarm/link/down"}},
      {"wgetMsg keeps the low 8 bits of each character, as the library does",
       "wgetMsg(L\"alarm/\\u00fc\", L\"\xE2\x82\xAC\", text);",
       {"1:1 message alarm/\xFC/\xAC"}},
      {"a narrow literal joined to a wide one becomes wide",
       "wgetMsg(\"alarm/\" L\"link\", L\"d\" \"own\", text);",
       {"1:1 message alarm/link/down"}},
      {"a wide literal in a narrow lookup as UTF-8",
       "getResourceW(u\"units\", U\"temp\\u00e9rature\");",
       {"1:1 locale key units/temp\xC3\xA9rature"}},
      {"line continuations inside a name and a string",
       "get\\\nMsg(\"alarm/\\\nlink\", \"down\");",
       {"1:1 message alarm/link/down"}},
      {"CRLF line ends",
       "int a;\r\n  getMsg(\"alarm/link\", \"down\");\r\n",
       {"2:3 message alarm/link/down"}},
      {"an unterminated string ends at its line",
       "s = \"no end\ngetMsg(\"alarm/link\", \"down\");",
       {"2:1 message alarm/link/down"}},
      {"a user-defined suffix keeps the literal",
       "getMsg(\"alarm/link\"s, \"down\"_t);",
       {"1:1 message alarm/link/down"}},
      {"arguments in parentheses",
       "getMsg((\"alarm/link\"), (\"down\"));",
       {"1:1 message alarm/link/down"}},
      {"a non-literal argument is not checked",
       "getMsg(tag, \"down\");\n"
       "getMsg(\n    std::string(\"alarm/\") + kind,\n       \"added\"\n);\n"
       "getMsg('a', \"b\");\n"
       "oSkaGetResString(keys[i]);",
       {"1:1 not checked getMsg(tag, \"down\")",
        "2:1 not checked getMsg(std::string(\"alarm/\") + kind, \"added\")",
        "6:1 not checked getMsg('a', \"b\")", "7:1 not checked oSkaGetResString(keys[i])"}},
      {"a string macro of the same file stands for its literal",
       "#define LINK \"alarm/\" \"link\"\ngetMsg(LINK, \"down\");",
       {"2:1 message alarm/link/down"}},
      {"a macro of anything else does not",
       "#define LINK link_path()\n#define TAG(x) \"alarm/\" #x\ngetMsg(LINK, \"down\");"
       "getMsg(TAG, \"down\");",
       {"3:1 not checked getMsg(LINK, \"down\")", "3:22 not checked getMsg(TAG, \"down\")"}},
      {"a macro parameter is not checked; a macro's literal call is",
       "#define DOWN(t) msg->getMsg(t, \"down\")\n"
       "#define LINK_DOWN msg->getMsg(\"alarm/link\", \\\n  \"down\")\n",
       {"1:22 not checked getMsg(t, \"down\")", "2:24 message alarm/link/down"}},
      {"declarations and definitions are no calls",
       "std::string getMsg(const std::string& tagPath, const std::string& msgName);\n"
       "int oSKAcommon::oSKAMsg::getMsg(const char* t, const char* n, char*& text) {}\n"
       "const std::string* GetResString(const std::string& key);\n"
       "std::string& getResource(std::string group, std::string key);\n"
       "COMMON_CLIENT_API std::string* oSkaGetResString(const std::string& key);\n"
       "#define getMsg(a, b) real(a, b)\n",
       {}},
      {"a call after an expression word or operator",
       "return getMsg(\"alarm/link\", \"down\");\n"
       "auto v = *oSkaGetResString(\"menu.file\");\n"
       "if (getMsgSeq(\"alarm/power\", l) != 0) {}\n"
       "p = ::oSkaGetResString(\"app.title\");\n",
       {"1:8 message alarm/link/down", "2:11 resource key menu.file",
        "3:5 parameter list alarm/power", "4:7 resource key app.title"}},
      // Symptom: a call after a macro that expands to nothing, or after a
      // plain identifier, was taken for a declaration and missed.
      {"a call with literal arguments after an identifier is a call",
       "__BEGIN_DECLS\ngetMsg(\"grp/a\", \"n\", out);\n"
       "X getMsg(\"grp/b\", \"n\");\n"
       "const auto t = 0; const auto getMsg(\"grp/c\", \"n\");\n"
       "template <class T> oSkaGetResString(\"key.d\");\n"
       "std::string getMsg(const char* a = \"default\", const char* b = \"x\");\n",
       {"2:1 message grp/a/n", "3:3 message grp/b/n", "4:30 message grp/c/n",
        "5:20 resource key key.d"}},
      {"a string macro counts from its definition on",
       "getMsg(LINK, \"down\");\n#define LINK \"alarm/link\"\ngetMsg(LINK, \"up\");",
       {"1:1 not checked getMsg(LINK, \"down\")", "3:1 message alarm/link/up"}},
      {"too few arguments is no lookup of the library",
       "getMsg(\"alarm/link\"); getResource(\"buttons\"); getMsg();",
       {}},
      {"an argument list left open is no call", "getMsg(\"alarm/link\", \"down\"", {}},
      {"an #error line's apostrophe opens nothing",
       "#error don't build this\ngetMsg(\"alarm/link\", \"down\");",
       {"2:1 message alarm/link/down"}},
      {"a byte-order mark before a directive",
       "\xEF\xBB\xBF#define LINK \"alarm/link\"\ngetMsg(LINK, \"down\");",
       {"2:1 message alarm/link/down"}},
      {"an #include name is no string",
       "#include <it's.h>\n#include \"getMsg(.h\"\ngetMsg(\"alarm/link\", \"down\");",
       {"3:1 message alarm/link/down"}},
      {"nested calls and brackets in arguments",
       "f(getMsg(\"alarm/link\", \"down\"), g(a[1], {2, 3}), getMsg(x(1, 2), \"y\"));",
       {"1:3 message alarm/link/down", "1:50 not checked getMsg(x(1, 2), \"y\")"}},
  };
  // The cases also fix how calls are told from declarations: after an identifier, literal
  // arguments make a call, while typed parameters make a declaration, even when their default
  // values are strings.
  for (const ScanCase& c : cases) {
    EXPECT_EQ(Describe(c.source), c.refs) << c.label;
  }
}

// Checks the lexer by itself, since the scanner's places rest on its tokens. The snippet packs in
// spellings that are easily split wrongly: the "+" inside 1.5e+3 belongs to the number, and the
// raw string keeps its prefix and suffix in one token.
TEST(SrcScanTest, LexesTokensWithTheirPlaces) {
  const std::vector<oska::Token> tokens =
      oska::Lex("a->b(1.5e+3, L'x', u8R\"(q)\"s);\n  #define X \\\n  \"y\"");
  std::vector<std::string> got;
  for (const oska::Token& t : tokens) {
    // The mark "^" shows which tokens begin a line. This is how a directive's "#" can be told from
    // one in mid-line, and leading blanks do not prevent it.
    got.push_back(std::to_string(t.line) + ":" + std::to_string(t.column) + " " + t.spelling +
                  (t.startsLine ? " ^" : ""));
  }
  const std::vector<std::string> want = {"1:1 a ^",          "1:2 ->", "1:4 b",     "1:5 (",
                                         "1:6 1.5e+3",       "1:12 ,", "1:14 L'x'", "1:18 ,",
                                         "1:20 u8R\"(q)\"s", "1:29 )", "1:30 ;",    "2:3 # ^",
                                         "2:4 define",       "2:11 X", "3:3 \"y\""};
  EXPECT_EQ(got, want);
  // The positions used from here on count from 0 in the list above, so a token added to the
  // snippet before them shifts them.
  EXPECT_EQ(tokens[6].kind, oska::TokenKind::kChar);
  EXPECT_EQ(tokens[8].kind, oska::TokenKind::kString);
  // The prefix holds the encoding alone. The R is reported by the raw flag, and the suffix s
  // appears in the spelling but not in the body.
  EXPECT_EQ(tokens[8].prefix, "u8");
  EXPECT_TRUE(tokens[8].raw);
  EXPECT_EQ(tokens[8].body, "q");
  EXPECT_FALSE(tokens.back().startsLine);  // continued from the #define's line
}

}  // namespace

namespace {

// The lookups the public headers declare: every public function whose
// leading parameters are named tagPath and msgName, group and key, or key,
// by name, with how many of them name the item.
std::map<std::string, std::size_t> DeclaredLookups() {
  // The paths are relative to COMMON_CLIENT_SOURCE_DIR, which the build has to define. A new
  // public header with lookups must be added here, or its functions are not compared.
  static const char* const kHeaders[] = {"catalogue/oSKAMsg.h", "locale/oSKAResMgr.h",
                                         "registry/oSkaResMgr.h"};
  // Recognition goes by parameter name, so renaming one of these in a header makes its function
  // drop out of the result or count fewer arguments.
  static const std::set<std::string> kItemParameters = {"tagPath", "msgName", "group", "key"};
  // Matching is done line by line and allows no inner parentheses, so a declaration counts only if
  // its name and whole parameter list stand on one line.
  const std::regex declaration(R"((\w+)\s*\(([^()]*)\))");
  // Takes the last word of a parameter as its name: "const std::string& tagPath" gives tagPath.
  const std::regex parameter(R"((\w+)\s*$)");
  std::map<std::string, std::size_t> lookups;
  for (const char* header : kHeaders) {
    std::ifstream in(std::string(COMMON_CLIENT_SOURCE_DIR) + "/" + header);
    // A header that cannot be opened fails the test by name, but the loop goes on, so the others
    // are still read.
    EXPECT_TRUE(in.is_open()) << header;
    std::string line;
    // Declared inside the loop, so that a header does not inherit the access state in which the
    // previous one ended.
    bool hidden = false;  // in a private or protected part of a class
    while (std::getline(in, line)) {
      if (line.find("private:") != std::string::npos ||
          line.find("protected:") != std::string::npos) {
        hidden = true;
      }
      // A class's end also ends its hidden part, so free functions declared after it are seen. The
      // "};" has to stand at the start of the line, so an indented one, as after a nested type,
      // changes nothing.
      if (line.find("public:") != std::string::npos || line.find("};") == 0) hidden = false;
      const std::size_t comment = line.find("//");
      // Comments are cut off before the search, since words followed by parentheses in prose would
      // match the pattern as well.
      if (comment != std::string::npos) line.erase(comment);
      std::smatch match;
      if (hidden || !std::regex_search(line, match, declaration)) continue;
      std::stringstream parameters(match[2].str());
      std::string each;
      std::size_t count = 0;
      // Splits the parameter list at its commas and stops at the first parameter that does not
      // name the item. For (const char* tagPath, const char* msgName, char*& text) the count is 2.
      while (std::getline(parameters, each, ',')) {
        std::smatch name;
        if (!std::regex_search(each, name, parameter) || kItemParameters.count(name[1]) == 0) break;
        ++count;
      }
      // Functions with no leading item parameter are left out. Overloads share one entry, and the
      // last one read sets its count.
      if (count > 0) lookups[match[1].str()] = count;
    }
  }
  return lookups;
}

// A lookup added to a public header and left out of the scanner's list
// fails here.
TEST(SrcScanTest, TheLookupsScannedAreThoseThePublicHeadersDeclare) {
  // Keying by name brings the scanner's table into the same form as the headers' result, so the
  // order of the table does not matter.
  std::map<std::string, std::size_t> scanned;
  for (const oska::LibraryLookup& lookup : oska::LibraryLookups()) {
    scanned[lookup.name] = lookup.arguments;
  }
  // Equality works both ways: a lookup known to one side only fails, and so does one whose number
  // of item arguments differs.
  EXPECT_EQ(DeclaredLookups(), scanned);
}

}  // namespace
