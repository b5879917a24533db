// The call scanner of `oska refs`: the second half of srcscan.h. It pulls
// the lexer's tokens one at a time and keeps only what a call can still
// need: the last tokens (to tell a declaration), the string macros met so
// far and the tokens of the calls whose argument list is open. Its memory is
// a small multiple of the source's size (the lexer's spliced copy), whatever
// the source holds.
#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "srcscan.h"
#include "utf8.h"

namespace oska {

const std::vector<LibraryLookup>& LibraryLookups() {
  static const std::vector<LibraryLookup> lookups = {
      {"getMsg", RefKind::kMessage, 2},
      {"sgetMsg", RefKind::kMessage, 2},
      {"wgetMsg", RefKind::kMessage, 2},
      {"getMsgSeq", RefKind::kParams, 1},
      {"getMsgGroups", RefKind::kGroups, 1},
      {"GetResString", RefKind::kResource, 1},
      {"oSkaGetResString", RefKind::kResource, 1},
      {"getResource", RefKind::kLocale, 2},
      {"getResourceW", RefKind::kLocale, 2},
  };
  return lookups;
}

namespace {

bool IsPunct(const Token& token, const char* spelling) {
  return token.kind == TokenKind::kPunctuator && token.spelling == spelling;
}

const LibraryLookup* FindLookup(const std::string& name) {
  for (const LibraryLookup& lookup : LibraryLookups()) {
    if (name == lookup.name) return &lookup;
  }
  return nullptr;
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
bool IsDeclaration(const std::deque<Token>& tokens, std::size_t at) {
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

// Object-like macros whose whole replacement is string literals, by name.
using Macros = std::map<std::string, std::vector<Token>>;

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
    for (const Token& literal : macro->second) literals.push_back(&literal);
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

// The tokens a call may collect before it is given up: far more than any
// lookup's arguments, and it bounds what calls left open can hold.
constexpr std::size_t kMaxCallTokens = 4096;
// The tokens kept before a call's name, to tell a declaration.
constexpr std::size_t kHistory = 64;

class Scanner {
 public:
  explicit Scanner(const std::string& text) : lexer_(text) {}

  std::vector<SourceRef> Run() {
    Token token;
    while (lexer_.next(token)) Take(token);
    // A call still open at the end has no argument list.
    std::stable_sort(refs_.begin(), refs_.end(),
                     [](const Found& a, const Found& b) { return a.begin < b.begin; });
    std::vector<SourceRef> refs;
    refs.reserve(refs_.size());
    for (Found& found : refs_) refs.push_back(std::move(found.ref));
    return refs;
  }

 private:
  struct Call {
    const LibraryLookup* lookup;
    bool declaration;   // a type stands before its name
    std::size_t start;  // the number of the token of its name
    bool givenUp = false;
  };
  struct Open {
    char bracket;
    bool call;  // opens the argument list of calls_.back() at the time
  };
  struct Found {
    std::size_t begin;
    SourceRef ref;
  };

  void Take(const Token& token) {
    Define(token);
    const bool starts = IsPunct(token, "(") && !history_.empty() &&
                        history_.back().kind == TokenKind::kIdentifier &&
                        FindLookup(history_.back().spelling) != nullptr;
    if (starts) {
      if (live_ == calls_.size()) {
        // The buffer starts at the new call's name.
        buffer_.clear();
        buffer_.push_back(history_.back());
        bufferStart_ = taken_ - 1;
      }
      calls_.push_back({FindLookup(history_.back().spelling),
                        IsDeclaration(history_, history_.size() - 1), taken_ - 1});
    }
    // The tokens of the open calls, kept once for all of them. A call whose
    // list grows past kMaxCallTokens is given up, so the buffer stays short.
    if (live_ < calls_.size()) buffer_.push_back(token);
    ++taken_;
    while (live_ < calls_.size() && taken_ - calls_[live_].start > kMaxCallTokens) {
      calls_[live_++].givenUp = true;
    }
    if (live_ < calls_.size()) {
      while (bufferStart_ < calls_[live_].start) {
        buffer_.pop_front();
        ++bufferStart_;
      }
    } else {
      buffer_.clear();
    }
    Bracket(token, starts);
    history_.push_back(token);
    if (history_.size() > kHistory) history_.pop_front();
  }

  // Keeps the open brackets. A closing bracket ends every bracket opened
  // after its own partner; a call whose list is ended so has none.
  void Bracket(const Token& token, bool startsCall) {
    if (token.kind != TokenKind::kPunctuator || token.spelling.size() != 1) return;
    const char c = token.spelling[0];
    if (c == '(' || c == '[' || c == '{') {
      open_.push_back({c, startsCall});
      return;
    }
    const char partner = c == ')' ? '(' : c == ']' ? '[' : c == '}' ? '{' : '\0';
    if (partner == '\0') return;
    auto it = std::find_if(open_.rbegin(), open_.rend(),
                           [&](const Open& o) { return o.bracket == partner; });
    if (it == open_.rend()) return;
    const std::size_t at = static_cast<std::size_t>(open_.rend() - it) - 1;
    for (std::size_t k = open_.size(); k-- > at + 1;) {
      if (open_[k].call) PopCall();
    }
    const bool closesCall = open_[at].call;
    open_.resize(at);
    if (!closesCall) return;
    const Call call = calls_.back();
    if (!call.givenUp) {
      const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(call.start - bufferStart_);
      Finish(call, std::vector<Token>(first, buffer_.end()));
    }
    PopCall();
  }

  void PopCall() {
    calls_.pop_back();
    if (live_ > calls_.size()) live_ = calls_.size();
  }

  // An object-like macro of string literals; any other definition of the
  // name ends it. Definitions count from where they stand, as the
  // preprocessor reads them.
  void Define(const Token& token) {
    if (defining_ && token.startsLine) EndDefinition();
    if (defining_) {
      if (bodyTokens_ == 0 && IsPunct(token, "(") && token.begin == name_.end) {
        functionLike_ = true;
      }
      onlyStrings_ = onlyStrings_ && token.kind == TokenKind::kString && token.terminated;
      if (onlyStrings_) body_.push_back(token);
      ++bodyTokens_;
      return;
    }
    if (IsPunct(token, "#") && token.startsLine) {
      directiveAt_ = 1;
      return;
    }
    if (directiveAt_ == 1) {
      directiveAt_ = token.spelling == "define" ? 2 : 0;
      return;
    }
    if (directiveAt_ == 2) {
      directiveAt_ = 0;
      if (token.kind != TokenKind::kIdentifier) return;
      name_ = token;
      defining_ = true;
      onlyStrings_ = true;
      bodyTokens_ = 0;
      body_.clear();
      functionLike_ = false;
      return;
    }
  }

  void EndDefinition() {
    defining_ = false;
    if (functionLike_) return;
    if (onlyStrings_ && bodyTokens_ > 0) {
      macros_[name_.spelling] = body_;
    } else {
      macros_.erase(name_.spelling);
    }
  }

  // A call whose argument list `tokens` (from its name to the closing
  // bracket) is complete.
  void Finish(const Call& call, const std::vector<Token>& tokens) {
    const std::vector<std::size_t> closing = ClosingBrackets(tokens);
    const std::size_t close = tokens.size() - 1;
    // The arguments, split at the commas outside any bracket.
    std::vector<std::pair<std::size_t, std::size_t>> arguments;
    std::size_t start = 2;
    for (std::size_t k = start; k < close; ++k) {
      if (closing[k] != kNone) {
        k = closing[k];  // over a bracketed part
      } else if (IsPunct(tokens[k], ",")) {
        arguments.emplace_back(start, k);
        start = k + 1;
      } else if (IsPunct(tokens[k], ";")) {
        return;
      }
    }
    if (close > start || !arguments.empty()) arguments.emplace_back(start, close);
    if (arguments.size() < call.lookup->arguments) return;

    SourceRef ref;
    ref.kind = call.lookup->kind;
    ref.function = tokens[0].spelling;
    ref.line = tokens[0].line;
    ref.column = tokens[0].column;
    const bool lowBytes = ref.function == "wgetMsg";
    // A call with a literal argument is no declaration, whatever stands
    // before it (a macro that expands to nothing, a plain identifier).
    if (call.declaration) {
      std::string value;
      const bool anyLiteral = std::any_of(arguments.begin(), arguments.end(), [&](const auto& a) {
        return LiteralArgument(tokens, a.first, a.second, macros_, lowBytes, value);
      });
      if (!anyLiteral) return;
    }
    ref.call = CallText(tokens, 0, tokens.size());
    ref.literal = true;
    for (std::size_t a = 0; a < call.lookup->arguments && ref.literal; ++a) {
      std::string value;
      ref.literal = LiteralArgument(tokens, arguments[a].first, arguments[a].second, macros_,
                                    lowBytes, value);
      ref.item += (a == 0 ? "" : "/") + value;
    }
    if (!ref.literal) ref.item.clear();
    refs_.push_back({tokens[0].begin, std::move(ref)});
  }

  Lexer lexer_;
  std::deque<Token> history_;
  // The calls whose argument list is open, innermost last; those below
  // live_ are given up.
  std::vector<Call> calls_;
  std::size_t live_ = 0;
  std::size_t taken_ = 0;  // tokens taken so far
  // The tokens from the name of the outermost live call on; bufferStart_
  // is the number of the first.
  std::deque<Token> buffer_;
  std::size_t bufferStart_ = 0;
  std::vector<Open> open_;
  std::vector<Found> refs_;
  Macros macros_;
  // The #define being read.
  int directiveAt_ = 0;  // 1 after "#", 2 after "# define"
  bool defining_ = false;
  bool functionLike_ = false;
  bool onlyStrings_ = true;
  std::size_t bodyTokens_ = 0;
  Token name_;
  std::vector<Token> body_;
};

}  // namespace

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

std::vector<SourceRef> ScanSource(const std::string& text) { return Scanner(text).Run(); }

}  // namespace oska
