// The C and C++ source scanner behind `oska refs`.
//
// Lex() splits source text into tokens as a compiler's first phases do:
// line continuations are spliced (except inside raw strings), comments and
// white space vanish, string and character literals are whole tokens with
// their prefix, and a number such as 1'000 is one token. Positions are the
// physical line and byte column (both from 1) of the token's first byte.
//
// ScanSource() (srcscan.cpp) finds the calls of the library's lookups in the
// tokens, pulled one at a time, and gives, for each, the item it asks for
// when its arguments are literals. It does not preprocess: only a macro
// defined earlier in the same text as string literals alone stands for its
// literal; any other identifier, expression or macro argument makes the call
// "not checked". A declaration or definition of a function of the same name
// is no call; a call with a literal argument is one, whatever stands before
// its name.
#ifndef COMMON_CLIENT_TOOLS_SRCSCAN_H_
#define COMMON_CLIENT_TOOLS_SRCSCAN_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace oska {

enum class TokenKind {
  kIdentifier,
  kNumber,
  kString,      // a string literal, raw or not, with any prefix and suffix
  kChar,        // a character literal
  kHeaderName,  // <...> or "..." after #include
  kPunctuator,
  kOther,  // a stray byte, or the rest of an #error line
};

struct Token {
  TokenKind kind = TokenKind::kOther;
  std::string spelling;  // as written, continuations spliced (raw strings as written)
  unsigned long line = 0;
  unsigned long column = 0;
  bool startsLine = false;   // first token of its logical line
  bool inDirective = false;  // on a line that starts with "#"
  // Byte offsets in the text of the first byte and one past the last.
  std::size_t begin = 0;
  std::size_t end = 0;
  // String literals: the prefix ("", "L", "u", "U" or "u8"), whether raw,
  // and the characters between the quotes (or the raw delimiters).
  std::string prefix;
  bool raw = false;
  std::string body;
  bool terminated = true;  // false when the line or text ended first
};

// Pulls the tokens of a text one at a time (srclex.cpp); the text must
// outlive the lexer. Its memory is about five times the text's size.
class Lexer {
 public:
  explicit Lexer(const std::string& text);
  ~Lexer();
  Lexer(const Lexer&) = delete;
  Lexer& operator=(const Lexer&) = delete;

  // The next token in `token`; false at the end of the text.
  bool next(Token& token);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Every token of `text`.
std::vector<Token> Lex(const std::string& text);

// The value of adjacent string literals concatenated, as the compiler
// builds it: without an encoding prefix (or with u8) a byte string, escapes
// giving bytes; with L, u or U a string of code points. `units` receives
// one element per byte or code point.
void DecodeStrings(const std::vector<const Token*>& literals, bool& wide, std::u32string& units);

enum class RefKind {
  kMessage,   // getMsg, sgetMsg, wgetMsg: "tagpath/name"
  kParams,    // getMsgSeq: "tagpath"
  kGroups,    // getMsgGroups: "tagpath"
  kResource,  // GetResString, oSkaGetResString: "key"
  kLocale,    // getResource, getResourceW: "group/key"
};

// The library's lookups whose literal arguments name an item: every public
// method of catalogue/oSKAMsg.h, locale/oSKAResMgr.h and registry/oSkaResMgr.h
// that looks an item up, kept in one list (a test compares it with those
// headers).
struct LibraryLookup {
  const char* name;
  RefKind kind;
  std::size_t arguments;  // how many leading arguments name the item
};
const std::vector<LibraryLookup>& LibraryLookups();

// "message", "parameter list", "group list", "resource key", "locale key".
const char* RefKindName(RefKind kind);

struct SourceRef {
  RefKind kind = RefKind::kMessage;
  std::string function;  // the name called, e.g. "wgetMsg"
  unsigned long line = 0;
  unsigned long column = 0;
  // True when every argument that names the item is a literal; `item` is
  // then the item as the library looks it up (UTF-8 bytes as written;
  // wgetMsg keeps the low 8 bits of each character, as the library does).
  bool literal = false;
  std::string item;
  // The call as written, "getMsg(tag, \"down\")", white space folded.
  std::string call;
};

std::vector<SourceRef> ScanSource(const std::string& text);

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_SRCSCAN_H_
