// The lexer of `oska refs`: the first half of srcscan.h.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "srcscan.h"
#include "utf8.h"

namespace oska {

namespace {

bool IsIdentStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}

bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The text with every backslash-newline removed, and for each byte left
// the offset it had in the text (one more entry for the end). Offsets fit
// 32 bits: refs reads no source of 4 GiB.
struct Spliced {
  std::string text;
  std::vector<std::uint32_t> origin;
};

Spliced Splice(const std::string& text) {
  Spliced result;
  result.text.reserve(text.size());
  result.origin.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\') {
      std::size_t j = i + 1;
      if (j < text.size() && text[j] == '\r') ++j;
      if (j < text.size() && text[j] == '\n') {
        i = j + 1;
        continue;
      }
    }
    result.text += text[i];
    result.origin.push_back(static_cast<std::uint32_t>(i));
    ++i;
  }
  result.origin.push_back(static_cast<std::uint32_t>(text.size()));
  return result;
}

// Longest first; anything else is one byte.
const char* const kPunctuators[] = {"<=>", "...", "->*", "<<=", ">>=", "::", "->", "##", "&&",
                                    "||",  "<<",  ">>",  "==",  "!=",  "<=", ">=", "++", "--",
                                    "+=",  "-=",  "*=",  "/=",  "%=",  "&=", "|=", "^=", ".*"};

}  // namespace

// The lexer's state: where it is in the spliced text, whether a line has
// just begun, and what the directive of the line makes of the rest of it.
struct Lexer::State {
  explicit State(const std::string& text) : original(text), spliced(Splice(text)) {
    lineStarts.push_back(0);
    for (std::size_t k = 0; k < text.size(); ++k) {
      if (text[k] == '\n') lineStarts.push_back(k + 1);
    }
    // A UTF-8 byte-order mark is no part of the first token.
    i = spliced.text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  }

  // Skips white space, line ends and comments; true when it skipped any.
  bool SkipBlank() {
    const std::string& s = spliced.text;
    const std::size_t from = i;
    while (i < s.size()) {
      const char c = s[i];
      if (c == '\n') {
        lineStart = true;
        directive = kNone;
        ++i;
      } else if (IsSpace(c)) {
        ++i;
      } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
        while (i < s.size() && s[i] != '\n') ++i;
      } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
        // A comment is one space: a newline inside it ends no line.
        const std::size_t close = s.find("*/", i + 2);
        i = close == std::string::npos ? s.size() : close + 2;
      } else {
        break;
      }
    }
    return i != from;
  }

  // #error and #warning take free text, where an apostrophe is no
  // character literal.
  void MessageLine(Token& token) {
    const std::string& s = spliced.text;
    while (i < s.size() && s[i] != '\n') ++i;
    token.kind = TokenKind::kOther;
  }

  // <...> or "..." after #include.
  void HeaderName(Token& token) {
    const std::string& s = spliced.text;
    const char close = s[i] == '<' ? '>' : '"';
    ++i;
    while (i < s.size() && s[i] != close && s[i] != '\n') ++i;
    token.terminated = i < s.size() && s[i] == close;
    if (token.terminated) ++i;
    token.kind = TokenKind::kHeaderName;
  }

  // An identifier, or the prefix of a string or character literal.
  void Word(std::size_t start, Token& token) {
    const std::string& s = spliced.text;
    while (i < s.size() && IsIdentChar(static_cast<unsigned char>(s[i]))) ++i;
    const std::string word = s.substr(start, i - start);
    const bool quote = i < s.size() && s[i] == '"';
    const bool apostrophe = i < s.size() && s[i] == '\'';
    if (quote && (word == "L" || word == "u" || word == "U" || word == "u8")) {
      token.prefix = word;
      i = Quoted(i, '"', token);
      token.kind = TokenKind::kString;
    } else if (quote &&
               (word == "R" || word == "LR" || word == "uR" || word == "UR" || word == "u8R")) {
      token.prefix = word.substr(0, word.size() - 1);
      i = Raw(start, i, token);
      token.kind = TokenKind::kString;
    } else if (apostrophe && (word == "L" || word == "u" || word == "U" || word == "u8")) {
      token.prefix = word;
      i = Quoted(i, '\'', token);
      token.kind = TokenKind::kChar;
    } else {
      token.kind = TokenKind::kIdentifier;
    }
  }

  // A preprocessing number: digit separators and exponent signs included,
  // so 1'000 starts no character literal.
  void Number(Token& token) {
    const std::string& s = spliced.text;
    ++i;
    while (i < s.size()) {
      const unsigned char d = static_cast<unsigned char>(s[i]);
      if ((d == '+' || d == '-') && std::strchr("eEpP", s[i - 1]) != nullptr) {
        ++i;
      } else if (d == '\'' && i + 1 < s.size() &&
                 IsIdentChar(static_cast<unsigned char>(s[i + 1]))) {
        i += 2;
      } else if (IsIdentChar(d) || d == '.') {
        ++i;
      } else {
        break;
      }
    }
    token.kind = TokenKind::kNumber;
  }

  void Punctuator(Token& token) {
    std::size_t length = 1;
    for (const char* p : kPunctuators) {
      const std::size_t n = std::char_traits<char>::length(p);
      if (spliced.text.compare(i, n, p) == 0) {
        length = n;
        break;
      }
    }
    i += length;
    token.kind = TokenKind::kPunctuator;
  }

  // What the token makes of the rest of its line.
  void Directive(Token& token) {
    if (token.startsLine) inDirectiveLine = token.spelling == "#";
    token.inDirective = inDirectiveLine;
    if (token.kind == TokenKind::kPunctuator && token.spelling == "#" && token.startsLine) {
      directive = kHash;
    } else if (directive == kHash && token.kind == TokenKind::kIdentifier) {
      if (token.spelling == "include" || token.spelling == "include_next" ||
          token.spelling == "import") {
        directive = kInclude;
      } else if (token.spelling == "error" || token.spelling == "warning") {
        directive = kMessageLine;
      } else {
        directive = kNone;
      }
    } else if (directive != kMessageLine) {
      directive = kNone;
    }
  }

  bool Next(Token& token) {
    SkipBlank();
    const std::string& s = spliced.text;
    if (i >= s.size()) return false;
    token = Token();
    token.startsLine = lineStart;
    lineStart = false;
    const std::size_t start = i;
    const char c = s[i];
    if (directive == kMessageLine) {
      MessageLine(token);
    } else if (directive == kInclude && (c == '<' || c == '"')) {
      HeaderName(token);
    } else if (IsIdentStart(static_cast<unsigned char>(c))) {
      Word(start, token);
    } else if (IsDigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < s.size() && IsDigit(static_cast<unsigned char>(s[i + 1])))) {
      Number(token);
    } else if (c == '"') {
      i = Quoted(i, '"', token);
      token.kind = TokenKind::kString;
    } else if (c == '\'') {
      i = Quoted(i, '\'', token);
      token.kind = TokenKind::kChar;
    } else {
      Punctuator(token);
    }
    if (token.spelling.empty()) token.spelling = s.substr(start, i - start);
    token.begin = spliced.origin[start];
    token.end = spliced.origin[i - 1] + 1;
    Locate(token);
    Directive(token);
    return true;
  }

  // A literal opened by `quote` at `at`; returns the index after it and its
  // suffix, if any.
  std::size_t Quoted(std::size_t at, char quote, Token& token) {
    const std::string& s = spliced.text;
    std::size_t k = at + 1;
    while (k < s.size() && s[k] != quote && s[k] != '\n') {
      k += (s[k] == '\\' && k + 1 < s.size() && s[k + 1] != '\n') ? 2u : 1u;
    }
    token.body = s.substr(at + 1, k - at - 1);
    token.terminated = k < s.size() && s[k] == quote;
    if (!token.terminated) return k;
    return Suffix(k + 1);
  }

  // A raw string whose prefix starts at `start` and whose opening quote is
  // at `at`: read from the text itself,
  // since a backslash-newline inside it stays as written.
  std::size_t Raw(std::size_t start, std::size_t at, Token& token) {
    token.raw = true;
    const std::size_t quote = spliced.origin[at];
    // The delimiter has at most 16 characters, none of them a space, a
    // backslash or a parenthesis; the search stops there.
    std::size_t open = quote + 1;
    while (open < original.size() && open - quote - 1 <= 16 &&
           std::strchr(" ()\\\t\v\f\n\r\"", original[open]) == nullptr) {
      ++open;
    }
    if (open >= original.size() || original[open] != '(' || open - quote - 1 > 16) {
      token.terminated = false;
      return at + 1;
    }
    const std::string delimiter = original.substr(quote + 1, open - quote - 1);
    const std::string closing = ")" + delimiter + "\"";
    const std::size_t close = original.find(closing, open + 1);
    std::size_t after = original.size();
    if (close == std::string::npos) {
      token.terminated = false;
      token.body = original.substr(open + 1);
    } else {
      token.body = original.substr(open + 1, close - open - 1);
      after = close + closing.size();
    }
    token.spelling = spliced.text.substr(start, at - start) + original.substr(quote, after - quote);
    // Back in the spliced text, at the first byte past the literal.
    const std::size_t next = static_cast<std::size_t>(
        std::lower_bound(spliced.origin.begin(), spliced.origin.end(), after) -
        spliced.origin.begin());
    if (!token.terminated) return next;
    const std::size_t end = Suffix(next);
    token.spelling += spliced.text.substr(next, end - next);
    return end;
  }

  std::size_t Suffix(std::size_t k) {
    const std::string& s = spliced.text;
    if (k < s.size() && IsIdentStart(static_cast<unsigned char>(s[k]))) {
      while (k < s.size() && IsIdentChar(static_cast<unsigned char>(s[k]))) ++k;
    }
    return k;
  }

  void Locate(Token& token) const {
    const auto line = std::upper_bound(lineStarts.begin(), lineStarts.end(), token.begin);
    token.line = static_cast<unsigned long>(line - lineStarts.begin());
    token.column = static_cast<unsigned long>(token.begin - *(line - 1) + 1);
  }

  const std::string& original;
  Spliced spliced;
  std::vector<std::size_t> lineStarts;
  std::size_t i = 0;
  bool lineStart = true;
  bool inDirectiveLine = false;
  // Where a directive changes how the rest of its line is read.
  enum { kNone, kHash, kInclude, kMessageLine } directive = kNone;
};

Lexer::Lexer(const std::string& text) : state_(new State(text)) {}

Lexer::~Lexer() = default;

bool Lexer::next(Token& token) { return state_->Next(token); }

std::vector<Token> Lex(const std::string& text) {
  std::vector<Token> tokens;
  Lexer lexer(text);
  Token token;
  while (lexer.next(token)) tokens.push_back(token);
  return tokens;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void DecodeBody(const Token& literal, bool wide, std::u32string& units) {
  const std::string& body = literal.body;
  auto character = [&](std::size_t& i) {
    if (wide) {
      units += DecodeUtf8(body, i);
    } else {
      units += static_cast<unsigned char>(body[i++]);
    }
  };
  if (literal.raw) {
    for (std::size_t i = 0; i < body.size();) character(i);
    return;
  }
  for (std::size_t i = 0; i < body.size();) {
    if (body[i] != '\\' || i + 1 >= body.size()) {
      character(i);
      continue;
    }
    const char e = body[i + 1];
    i += 2;
    std::uint32_t value = 0;
    bool numeric = true;
    // The single-letter escapes, each followed by the byte it stands for.
    static const char kSimple[] = "n\nt\tr\ra\ab\bf\fv\v";
    const char* simple = e == '\0' ? nullptr : std::strchr(kSimple, e);
    if (simple != nullptr && (simple - kSimple) % 2 == 0) {
      units += static_cast<unsigned char>(simple[1]);
      continue;
    }
    switch (e) {
      case 'x':
        while (i < body.size() && HexValue(body[i]) >= 0) {
          value = value * 16 + static_cast<std::uint32_t>(HexValue(body[i++]));
        }
        break;
      case 'u':
      case 'U': {
        // A universal character name is a character, whatever the prefix.
        const std::size_t digits = e == 'u' ? 4 : 8;
        for (std::size_t k = 0; k < digits && i < body.size() && HexValue(body[i]) >= 0; ++k) {
          value = value * 16 + static_cast<std::uint32_t>(HexValue(body[i++]));
        }
        numeric = false;
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          value = static_cast<std::uint32_t>(e - '0');
          for (int k = 0; k < 2 && i < body.size() && body[i] >= '0' && body[i] <= '7'; ++k) {
            value = value * 8 + static_cast<std::uint32_t>(body[i++] - '0');
          }
        } else {
          value = static_cast<unsigned char>(e);  // \\ \" \' \? and unknown escapes
        }
    }
    if (wide) {
      units += static_cast<char32_t>(value);
    } else if (numeric) {
      units += static_cast<char32_t>(value & 0xFF);
    } else {
      std::string bytes;
      AppendUtf8(value, bytes);
      for (char b : bytes) units += static_cast<unsigned char>(b);
    }
  }
}

}  // namespace

void DecodeStrings(const std::vector<const Token*>& literals, bool& wide, std::u32string& units) {
  wide = false;
  for (const Token* literal : literals) {
    if (literal->prefix == "L" || literal->prefix == "u" || literal->prefix == "U") wide = true;
  }
  units.clear();
  for (const Token* literal : literals) DecodeBody(*literal, wide, units);
}

}  // namespace oska
