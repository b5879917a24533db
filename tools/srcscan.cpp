#include "srcscan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>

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
// the offset it had in the text (one more entry for the end).
struct Spliced {
  std::string text;
  std::vector<std::size_t> origin;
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
    result.origin.push_back(i);
    ++i;
  }
  result.origin.push_back(text.size());
  return result;
}

// Longest first; anything else is one byte.
const char* const kPunctuators[] = {"<=>", "...", "->*", "<<=", ">>=", "::", "->", "##", "&&",
                                    "||",  "<<",  ">>",  "==",  "!=",  "<=", ">=", "++", "--",
                                    "+=",  "-=",  "*=",  "/=",  "%=",  "&=", "|=", "^=", ".*"};

class Lexer {
 public:
  explicit Lexer(const std::string& text) : original_(text), spliced_(Splice(text)) {
    lineStarts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') lineStarts_.push_back(i + 1);
    }
  }

  std::vector<Token> Run() {
    const std::string& s = spliced_.text;
    // A UTF-8 byte-order mark is no part of the first token.
    std::size_t i = s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    bool lineStart = true;
    bool inDirectiveLine = false;
    // Where a directive changes how the rest of its line is read.
    enum { kNone, kHash, kInclude, kMessageLine } directive = kNone;
    while (i < s.size()) {
      const char c = s[i];
      if (c == '\n') {
        lineStart = true;
        directive = kNone;
        ++i;
        continue;
      }
      if (IsSpace(c)) {
        ++i;
        continue;
      }
      if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
        while (i < s.size() && s[i] != '\n') ++i;
        continue;
      }
      if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
        // A comment is one space: a newline inside it ends no line.
        const std::size_t close = s.find("*/", i + 2);
        i = close == std::string::npos ? s.size() : close + 2;
        continue;
      }

      Token token;
      token.startsLine = lineStart;
      lineStart = false;
      const std::size_t start = i;
      if (directive == kMessageLine) {
        // #error and #warning take free text, where an apostrophe is no
        // character literal.
        while (i < s.size() && s[i] != '\n') ++i;
        token.kind = TokenKind::kOther;
      } else if (directive == kInclude && (c == '<' || c == '"')) {
        const char close = c == '<' ? '>' : '"';
        ++i;
        while (i < s.size() && s[i] != close && s[i] != '\n') ++i;
        token.terminated = i < s.size() && s[i] == close;
        if (token.terminated) ++i;
        token.kind = TokenKind::kHeaderName;
      } else if (IsIdentStart(static_cast<unsigned char>(c))) {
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
      } else if (IsDigit(static_cast<unsigned char>(c)) ||
                 (c == '.' && i + 1 < s.size() && IsDigit(static_cast<unsigned char>(s[i + 1])))) {
        // A preprocessing number: digit separators and exponent signs
        // included, so 1'000 starts no character literal.
        ++i;
        while (i < s.size()) {
          const unsigned char d = static_cast<unsigned char>(s[i]);
          if ((d == '+' || d == '-') && std::string("eEpP").find(s[i - 1]) != std::string::npos) {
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
      } else if (c == '"') {
        i = Quoted(i, '"', token);
        token.kind = TokenKind::kString;
      } else if (c == '\'') {
        i = Quoted(i, '\'', token);
        token.kind = TokenKind::kChar;
      } else {
        std::size_t length = 1;
        for (const char* p : kPunctuators) {
          const std::size_t n = std::char_traits<char>::length(p);
          if (s.compare(i, n, p) == 0) {
            length = n;
            break;
          }
        }
        i += length;
        token.kind = TokenKind::kPunctuator;
      }
      if (token.spelling.empty()) token.spelling = s.substr(start, i - start);
      token.begin = spliced_.origin[start];
      token.end = spliced_.origin[i - 1] + 1;
      Locate(token);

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
      tokens_.push_back(token);
    }
    return tokens_;
  }

 private:
  // A literal opened by `quote` at `i`; returns the index after it and its
  // suffix, if any.
  std::size_t Quoted(std::size_t i, char quote, Token& token) {
    const std::string& s = spliced_.text;
    std::size_t k = i + 1;
    while (k < s.size() && s[k] != quote && s[k] != '\n') {
      k += (s[k] == '\\' && k + 1 < s.size() && s[k + 1] != '\n') ? 2u : 1u;
    }
    token.body = s.substr(i + 1, k - i - 1);
    token.terminated = k < s.size() && s[k] == quote;
    if (!token.terminated) return k;
    return Suffix(k + 1);
  }

  // A raw string whose prefix starts at `start` and whose opening quote is
  // at `i`: read from the text itself,
  // since a backslash-newline inside it stays as written.
  std::size_t Raw(std::size_t start, std::size_t i, Token& token) {
    token.raw = true;
    const std::size_t quote = spliced_.origin[i];
    // The delimiter has at most 16 characters, none of them a space, a
    // backslash or a parenthesis; the search stops there.
    std::size_t open = quote + 1;
    while (open < original_.size() && open - quote - 1 <= 16 &&
           std::strchr(" ()\\\t\v\f\n\r\"", original_[open]) == nullptr) {
      ++open;
    }
    if (open >= original_.size() || original_[open] != '(' || open - quote - 1 > 16) {
      token.terminated = false;
      return i + 1;
    }
    const std::string delimiter = original_.substr(quote + 1, open - quote - 1);
    const std::string closing = ")" + delimiter + "\"";
    const std::size_t close = original_.find(closing, open + 1);
    std::size_t after = original_.size();
    if (close == std::string::npos) {
      token.terminated = false;
      token.body = original_.substr(open + 1);
    } else {
      token.body = original_.substr(open + 1, close - open - 1);
      after = close + closing.size();
    }
    token.spelling =
        spliced_.text.substr(start, i - start) + original_.substr(quote, after - quote);
    // Back in the spliced text, at the first byte past the literal.
    const std::size_t next = static_cast<std::size_t>(
        std::lower_bound(spliced_.origin.begin(), spliced_.origin.end(), after) -
        spliced_.origin.begin());
    if (!token.terminated) return next;
    const std::size_t end = Suffix(next);
    token.spelling += spliced_.text.substr(next, end - next);
    return end;
  }

  std::size_t Suffix(std::size_t k) {
    const std::string& s = spliced_.text;
    if (k < s.size() && IsIdentStart(static_cast<unsigned char>(s[k]))) {
      while (k < s.size() && IsIdentChar(static_cast<unsigned char>(s[k]))) ++k;
    }
    return k;
  }

  void Locate(Token& token) const {
    const auto line = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), token.begin);
    token.line = static_cast<unsigned long>(line - lineStarts_.begin());
    token.column = static_cast<unsigned long>(token.begin - *(line - 1) + 1);
  }

  const std::string& original_;
  Spliced spliced_;
  std::vector<std::size_t> lineStarts_;
  std::vector<Token> tokens_;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One source character of a wide literal: a UTF-8 sequence as its code
// point, a byte that starts none as its own value.
char32_t NextPoint(const std::string& text, std::size_t& i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  if (length <= 1 || i + length > text.size()) {
    ++i;
    return lead;
  }
  char32_t point = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return lead;
    }
    point = (point << 6) | (next & 0x3F);
  }
  i += length;
  return point;
}

void DecodeBody(const Token& literal, bool wide, std::u32string& units) {
  const std::string& body = literal.body;
  auto character = [&](std::size_t& i) {
    if (wide) {
      units += NextPoint(body, i);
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

bool IsPunct(const Token& token, const char* spelling) {
  return token.kind == TokenKind::kPunctuator && token.spelling == spelling;
}

struct Lookup {
  RefKind kind;
  std::size_t arguments;  // how many leading arguments name the item
};

const std::map<std::string, Lookup>& Lookups() {
  static const std::map<std::string, Lookup> lookups = {
      {"getMsg", {RefKind::kMessage, 2}},
      {"sgetMsg", {RefKind::kMessage, 2}},
      {"wgetMsg", {RefKind::kMessage, 2}},
      {"getMsgSeq", {RefKind::kParams, 1}},
      {"getMsgGroups", {RefKind::kGroups, 1}},
      {"GetResString", {RefKind::kResource, 1}},
      {"oSkaGetResString", {RefKind::kResource, 1}},
      {"getResource", {RefKind::kLocale, 2}},
      {"getResourceW", {RefKind::kLocale, 2}},
  };
  return lookups;
}

// Words after which a name followed by "(" is still called, not declared.
const std::set<std::string>& ExpressionWords() {
  static const std::set<std::string> words = {
      "return", "throw", "case",   "else", "do", "co_return", "co_yield", "co_await",
      "sizeof", "new",   "delete", "and",  "or", "not",       "xor",      "typeid"};
  return words;
}

bool IsTypeEnd(const Token& token) {
  return (token.kind == TokenKind::kIdentifier && ExpressionWords().count(token.spelling) == 0) ||
         IsPunct(token, ">");
}

// True when the name at `at` opens a declaration or definition, as in
// "std::string getMsg(" or "int* oSKAMsg::getMsg(": a type, not an
// expression, stands before it.
bool IsDeclaration(const std::vector<Token>& tokens, std::size_t at) {
  std::size_t j = at;
  while (j >= 2 && IsPunct(tokens[j - 1], "::") && tokens[j - 2].kind == TokenKind::kIdentifier) {
    j -= 2;
  }
  if (j >= 1 && IsPunct(tokens[j - 1], "::")) --j;
  // Nothing before a directive, or before the line after one, belongs to it.
  if (j == 0 || tokens[j - 1].inDirective != tokens[at].inDirective) return false;
  const Token& before = tokens[j - 1];
  if (IsPunct(before, "~")) return true;
  if (IsPunct(before, "*") || IsPunct(before, "&") || IsPunct(before, "&&")) {
    return j >= 2 && tokens[j - 2].inDirective == tokens[at].inDirective &&
           IsTypeEnd(tokens[j - 2]);
  }
  return IsTypeEnd(before);
}

using Macros = std::map<std::string, std::vector<const Token*>>;

// Object-like macros whose whole replacement is string literals.
Macros StringMacros(const std::vector<Token>& tokens) {
  Macros macros;
  for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
    if (!IsPunct(tokens[i], "#") || !tokens[i].startsLine) continue;
    if (tokens[i + 1].spelling != "define" || tokens[i + 2].kind != TokenKind::kIdentifier) {
      continue;
    }
    const Token& name = tokens[i + 2];
    std::size_t k = i + 3;
    if (k < tokens.size() && !tokens[k].startsLine && IsPunct(tokens[k], "(") &&
        tokens[k].begin == name.end) {
      continue;  // function-like
    }
    std::vector<const Token*> literals;
    bool onlyStrings = true;
    for (; k < tokens.size() && !tokens[k].startsLine; ++k) {
      onlyStrings = onlyStrings && tokens[k].kind == TokenKind::kString && tokens[k].terminated;
      literals.push_back(&tokens[k]);
    }
    if (onlyStrings && !literals.empty()) {
      macros[name.spelling] = literals;
    } else {
      macros.erase(name.spelling);
    }
  }
  return macros;
}

// The literal value of the argument tokens [begin, end), if it is one.
bool LiteralArgument(const std::vector<Token>& tokens, std::size_t begin, std::size_t end,
                     const Macros& macros, bool lowBytes, std::string& value) {
  while (end - begin >= 2 && IsPunct(tokens[begin], "(") && IsPunct(tokens[end - 1], ")")) {
    ++begin;
    --end;
  }
  if (begin >= end) return false;
  std::vector<const Token*> literals;
  for (std::size_t k = begin; k < end; ++k) {
    const Token& token = tokens[k];
    if (token.kind == TokenKind::kString && token.terminated) {
      literals.push_back(&token);
      continue;
    }
    auto macro = token.kind == TokenKind::kIdentifier ? macros.find(token.spelling) : macros.end();
    if (macro == macros.end()) return false;
    literals.insert(literals.end(), macro->second.begin(), macro->second.end());
  }
  bool wide = false;
  std::u32string units;
  DecodeStrings(literals, wide, units);
  value.clear();
  for (char32_t unit : units) {
    if (!wide || lowBytes) {
      value += static_cast<char>(unit & 0xFF);
    } else {
      AppendUtf8(unit, value);
    }
  }
  return true;
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// For each opening bracket the index of the one that closes it, else kNone;
// found in one pass, so that nested calls cost no rescan. A closing bracket
// ends every bracket opened after its own partner.
std::vector<std::size_t> ClosingBrackets(const std::vector<Token>& tokens) {
  std::vector<std::size_t> closing(tokens.size(), kNone);
  std::vector<std::size_t> open;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (tokens[k].kind != TokenKind::kPunctuator || tokens[k].spelling.size() != 1) continue;
    const char c = tokens[k].spelling[0];
    if (c == '(' || c == '[' || c == '{') {
      open.push_back(k);
      continue;
    }
    const char partner = c == ')' ? '(' : c == ']' ? '[' : c == '}' ? '{' : '\0';
    if (partner == '\0') continue;
    auto it = std::find_if(open.rbegin(), open.rend(),
                           [&](std::size_t o) { return tokens[o].spelling[0] == partner; });
    if (it == open.rend()) continue;
    closing[*it] = k;
    open.erase(std::next(it).base(), open.end());
  }
  return closing;
}

std::string CallText(const std::vector<Token>& tokens, std::size_t begin, std::size_t end) {
  std::string text;
  for (std::size_t k = begin; k < end; ++k) {
    const bool gap = k > begin && tokens[k].begin > tokens[k - 1].end;
    if (gap && tokens[k - 1].spelling != "(" && tokens[k].spelling != ")") text += ' ';
    text += tokens[k].spelling;
  }
  return text;
}

}  // namespace

std::vector<Token> Lex(const std::string& text) { return Lexer(text).Run(); }

void DecodeStrings(const std::vector<const Token*>& literals, bool& wide, std::u32string& units) {
  wide = false;
  for (const Token* literal : literals) {
    if (literal->prefix == "L" || literal->prefix == "u" || literal->prefix == "U") wide = true;
  }
  units.clear();
  for (const Token* literal : literals) DecodeBody(*literal, wide, units);
}

const char* RefKindName(RefKind kind) {
  switch (kind) {
    case RefKind::kMessage:
      return "message";
    case RefKind::kParams:
      return "parameter list";
    case RefKind::kGroups:
      return "group list";
    case RefKind::kResource:
      return "resource key";
    case RefKind::kLocale:
      return "locale key";
  }
  return "?";
}

std::vector<SourceRef> ScanSource(const std::string& text) {
  const std::vector<Token> tokens = Lex(text);
  const Macros macros = StringMacros(tokens);
  const std::vector<std::size_t> closing = ClosingBrackets(tokens);
  std::vector<SourceRef> refs;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i].kind != TokenKind::kIdentifier || !IsPunct(tokens[i + 1], "(")) continue;
    auto lookup = Lookups().find(tokens[i].spelling);
    if (lookup == Lookups().end() || IsDeclaration(tokens, i)) continue;

    // The arguments, split at the commas outside any bracket.
    const std::size_t close = closing[i + 1];
    if (close == kNone) continue;
    std::vector<std::pair<std::size_t, std::size_t>> arguments;
    std::size_t start = i + 2;
    bool broken = false;
    for (std::size_t k = start; k < close && !broken; ++k) {
      if (closing[k] != kNone) {
        k = closing[k];  // over a bracketed part
      } else if (IsPunct(tokens[k], ",")) {
        arguments.emplace_back(start, k);
        start = k + 1;
      } else {
        broken = IsPunct(tokens[k], ";");
      }
    }
    if (broken) continue;
    if (close > start || !arguments.empty()) arguments.emplace_back(start, close);
    if (arguments.size() < lookup->second.arguments) continue;

    SourceRef ref;
    ref.kind = lookup->second.kind;
    ref.function = tokens[i].spelling;
    ref.line = tokens[i].line;
    ref.column = tokens[i].column;
    ref.call = CallText(tokens, i, close + 1);
    ref.literal = true;
    for (std::size_t a = 0; a < lookup->second.arguments && ref.literal; ++a) {
      std::string value;
      ref.literal = LiteralArgument(tokens, arguments[a].first, arguments[a].second, macros,
                                    ref.function == "wgetMsg", value);
      ref.item += (a == 0 ? "" : "/") + value;
    }
    if (!ref.literal) ref.item.clear();
    refs.push_back(ref);
  }
  return refs;
}

}  // namespace oska
