/*
 * Compares a translated text with its original and collects one finding for each difference that
 * matters. CheckTranslation first checks the printf conversions, then returns early for equal or
 * empty texts, and then compares form: outer blanks, line feeds, end punctuation, doubled spaces,
 * URLs, tags, brace tokens and length. The small helpers reduce each text to a form that can be
 * compared with ==, so harmless differences such as word order or a full-width question mark drop
 * out. Findings come out in the order of the checks, and the texts themselves are not changed.
 */
#include "transcheck.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "compare.h"
#include "findingcodes.h"
#include "formats.h"
#include "utf8.h"

namespace oska {

namespace {

// The severity the one table of finding codes gives `code`.
Severity SeverityOf(const char* code) {
  // A code without a row in the table counts as a warning, so a forgotten entry still yields a
  // finding.
  const FindingCode* row = FindFindingCode(code);
  return row != nullptr ? row->severity : Severity::kWarning;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string Leading(const std::string& text) {
  std::size_t n = 0;
  while (n < text.size() && IsSpace(text[n])) ++n;
  return text.substr(0, n);
}

std::string Trailing(const std::string& text) {
  std::size_t n = text.size();
  while (n > 0 && IsSpace(text[n - 1])) --n;
  return text.substr(n);
}

// What a whitespace run shows in a message: "\n" and "\t" as written.
std::string Visible(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// The code points of `text`; a byte outside valid UTF-8 counts as one.
std::vector<char32_t> Points(const std::string& text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) points.push_back(DecodeUtf8(text, i));
  return points;
}

// The punctuation a text ends in, with the equivalents of other scripts
// folded onto it: "." for 。 ． । ۔, "!" for ！, "?" for ？ ؟ and the
// Greek question mark, ":" for ：, ";" for ； ؛, "," for 、 ， ،, and
// "..." for … . Blanks before it (French "Fermer ?", with or without a
// no-break space) do not count. Empty when the text ends in none.
std::string EndPunctuation(const std::string& text) {
  std::vector<char32_t> points = Points(text);
  // Blanks after the punctuation go first, so "Done. " still ends in ".". The test against 0x80
  // must come before the cast: U+0120 cut down to a char would be 0x20 and pass for a space.
  while (!points.empty() && points.back() < 0x80 && IsSpace(static_cast<char>(points.back()))) {
    points.pop_back();
  }
  if (points.empty()) return std::string();
  const std::size_t n = points.size();
  // Must precede the switch, which sees the last point alone and would fold "Wait..." to "." while
  // "Wait…" gives "...".
  if (n >= 3 && points[n - 1] == '.' && points[n - 2] == '.' && points[n - 3] == '.') return "...";
  switch (points.back()) {
    case U'.':
    case U'\u3002':
    case U'\uFF0E':
    case U'\u0964':
    case U'\u06D4':
      return ".";
    case U'!':
    case U'\uFF01':
      return "!";
    case U'?':
    case U'\uFF1F':
    case U'\u061F':
    case U'\u037E':
      return "?";
    case U':':
    case U'\uFF1A':
      return ":";
    case U';':
    case U'\uFF1B':
    case U'\u061B':
      return ";";
    case U',':
    case U'\u3001':
    case U'\uFF0C':
    case U'\u060C':
      return ",";
    case U'\u2026':
      return "...";
    default:
      return std::string();
  }
}

// Every match of `pattern` in `text` (group `group`), sorted, so that two
// texts compare as multisets whatever the word order.
std::vector<std::string> Matches(const std::string& text, const std::regex& pattern,
                                 std::string (*normalise)(const std::smatch&)) {
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    found.push_back(normalise(*it));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Brace tokens compare in full, including what follows a comma: "{0,number}" and "{0}" are
// different tokens.
std::string Whole(const std::smatch& match) { return match.str(0); }

// A URL without the punctuation of the sentence it ends.
std::string Url(const std::smatch& match) {
  std::string url = match.str(0);
  // The pattern runs on to the next blank, quote or angle bracket and so takes in closing
  // punctuation. A match that ends in ")." loses the full stop in the first round and the bracket
  // in the second.
  while (!url.empty() && std::string(".,;:!?)").find(url.back()) != std::string::npos) {
    url.pop_back();
  }
  return url;
}

// A tag, written or escaped, as "<b>", "</b>" or "<br/>": its attributes
// (a translated title) may differ.
std::string Tag(const std::smatch& match) {
  // Groups 1 to 3 belong to the written form and 4 to 6 to the escaped one. Group 4 may match the
  // empty string, so what tells the forms apart is whether it took part, not whether it holds
  // text: in "&lt;b&gt;" it is matched but empty, and the result is "<b>".
  const bool escaped = match[4].matched;
  const std::string closing = escaped ? match.str(4) : match.str(1);
  const std::string name = escaped ? match.str(5) : match.str(2);
  const std::string selfClosing = escaped ? match.str(6) : match.str(3);
  return "<" + closing + name + (selfClosing.empty() ? "" : "/") + ">";
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : " ") + item;
  return text;
}

// Adds a finding when the texts hold different `what`s.
void CompareSets(const char* code, const char* what, const std::string& original,
                 const std::string& translation, const std::regex& pattern,
                 std::string (*normalise)(const std::smatch&), const std::string& labelA,
                 const std::string& labelB, std::vector<TranslationProblem>& problems) {
  // Most texts hold none of these: the scan is skipped for them.
  const std::vector<std::string> a = Matches(original, pattern, normalise);
  const std::vector<std::string> b = Matches(translation, pattern, normalise);
  // Repeats count, since the lists are sorted but not made unique: two "<b>" against one differ.
  // Two empty lists are equal and give no finding.
  if (a == b) return;
  problems.push_back({code, SeverityOf(code),
                      std::string(what) + " differ: " + labelA + " has " + Quoted(Joined(a)) +
                          ", " + labelB + " has " + Quoted(Joined(b))});
}

std::size_t Count(const std::string& text, char c) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

}  // namespace

bool NeedsTranslation(const std::string& original) {
  const FormatScan scan =
      original.find('%') == std::string::npos ? FormatScan() : ScanFormat(original);
  std::size_t next = 0;  // the next conversion
  for (std::size_t i = 0; i < original.size(); ++i) {
    // A conversion is jumped over whole, so that its letters do not count as text. In "%s: %d" the
    // first has offset 0 and two bytes: i moves to 1 here and the loop takes it to 2. What is left
    // is ": ", so the answer is false. This relies on the conversions being in order of offset.
    if (next < scan.conversions.size() && i == scan.conversions[next].offset) {
      i += scan.conversions[next].written.size() - 1;
      ++next;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(original[i]);
    // A byte of 0x80 or more counts as a letter without being decoded, so a text in any non-Latin
    // script needs translation, and so does a lone non-ASCII sign.
    if (c >= 0x80 || std::isalpha(c)) return true;
  }
  return false;
}

std::vector<TranslationProblem> CheckTranslation(const std::string& original,
                                                 const std::string& translation,
                                                 const std::string& labelA,
                                                 const std::string& labelB, bool sameIntended) {
  std::vector<TranslationProblem> problems;
  const std::string placeholders = ComparePlaceholders(original, translation, labelA, labelB);
  if (!placeholders.empty()) {
    problems.push_back({"placeholders-differ", Severity::kError, placeholders});
  }
  if (translation.find('%') != std::string::npos) {
    for (const FormatProblem& problem : ScanFormat(translation).problems) {
      // Of the problems within the translation itself, just the two about numbered positions are
      // reported here; the other kinds are passed over.
      if (problem.kind != FormatProblem::kPositionGap &&
          problem.kind != FormatProblem::kPositionTooLarge) {
        continue;
      }
      const char* code = FormatProblemCode(problem.kind);
      problems.push_back({code, SeverityOf(code), DescribeFormatProblem(problem)});
    }
  }
  if (original == translation) {
    if (!sameIntended && NeedsTranslation(original)) {
      problems.push_back(
          {"unchanged", SeverityOf("unchanged"), "the same as in " + labelA + ": not translated"});
    }
    // Nothing below could fire for equal texts, because each later check needs a difference
    // between the two sides.
    return problems;
  }
  // An empty translation is missing text, said by the checks above and the
  // counts; the comparisons of form below would only repeat it.
  if (translation.empty()) return problems;

  const std::string leadA = Leading(original);
  const std::string leadB = Leading(translation);
  if (leadA != leadB) {
    problems.push_back({"whitespace-leading", SeverityOf("whitespace-leading"),
                        "starts with " + Quoted(Visible(leadB)) + ", " + labelA + " with " +
                            Quoted(Visible(leadA))});
  }
  // A text of blanks alone is both its own leading and its own trailing run, so it can give both
  // whitespace findings.
  const std::string trailA = Trailing(original);
  const std::string trailB = Trailing(translation);
  if (trailA != trailB) {
    problems.push_back({"whitespace-trailing", SeverityOf("whitespace-trailing"),
                        "ends with " + Quoted(Visible(trailB)) + ", " + labelA + " with " +
                            Quoted(Visible(trailA))});
  }
  // Counts line feeds anywhere in the text, so one lost at the end is reported twice: "Done\n"
  // against "Fertig" differs in its trailing blanks and in its count, 1 against 0.
  const std::size_t linesA = Count(original, '\n');
  const std::size_t linesB = Count(translation, '\n');
  if (linesA != linesB) {
    problems.push_back({"newline-count", SeverityOf("newline-count"),
                        "has " + std::to_string(linesB) + " line feeds, " + labelA + " has " +
                            std::to_string(linesA)});
  }
  const std::string endA = EndPunctuation(original);
  const std::string endB = EndPunctuation(translation);
  if (endA != endB) {
    problems.push_back(
        {"end-punctuation", SeverityOf("end-punctuation"),
         (endB.empty() ? std::string("ends in no punctuation") : "ends in " + Quoted(endB)) + ", " +
             labelA + (endA.empty() ? " in none" : " in " + Quoted(endA))});
  }
  if (translation.find("  ") != std::string::npos && original.find("  ") == std::string::npos) {
    problems.push_back({"doubled-space", SeverityOf("doubled-space"),
                        "has two spaces in a row, " + labelA + " has none"});
  }

  // The patterns are static because building a std::regex is costly; each is built on the first
  // call that gets this far and then reused.
  static const std::regex kUrl(
      R"([A-Za-z][A-Za-z0-9+.-]*://[^\s<>"']+|www\.[^\s<>"']+|[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+)");
  static const std::regex kTag(
      R"(<(/?)([A-Za-z][A-Za-z0-9:_-]*)(?:\s[^<>]*?)?(/?)>|&lt;(/?)([A-Za-z][A-Za-z0-9:_-]*)(?:\s.*?)?(/?)&gt;)");
  static const std::regex kToken(R"(\{[A-Za-z0-9_]+(,[^{}]*)?\})");
  // True when either text holds at least one of the characters in `signs`. One side is enough,
  // because a tag or URL found on one side alone is itself a difference. The signs passed below
  // must cover every alternative of the pattern, or matches would be missed: a scheme needs ":",
  // an e-mail address "@" and a "www" name ".".
  auto mayHold = [&](const char* signs) {
    return original.find_first_of(signs) != std::string::npos ||
           translation.find_first_of(signs) != std::string::npos;
  };
  if (mayHold(":@.")) {
    CompareSets("urls-differ", "URLs and e-mail addresses", original, translation, kUrl, Url,
                labelA, labelB, problems);
  }
  if (mayHold("<&")) {
    CompareSets("markup-differs", "markup tags", original, translation, kTag, Tag, labelA, labelB,
                problems);
  }
  if (mayHold("{")) {
    CompareSets("tokens-differ", "brace tokens", original, translation, kToken, Whole, labelA,
                labelB, problems);
  }

  const std::size_t charsA = Points(original).size();
  const std::size_t charsB = Points(translation).size();
  // Both limits must be passed. An original of 15 characters is limited by the slack: 31 would
  // exceed twice its length, but the finding starts at 35. For one of 30 the factor decides: 50
  // would meet the slack, but it starts at 61. Characters are counted rather than bytes, so
  // scripts with longer UTF-8 sequences are not penalised.
  if (charsB > kLengthFactor * charsA && charsB >= charsA + kLengthSlack) {
    problems.push_back({"too-long", SeverityOf("too-long"),
                        "has " + std::to_string(charsB) + " characters, " + labelA + " has " +
                            std::to_string(charsA) + " (more than " +
                            std::to_string(kLengthFactor) + " times as many and " +
                            std::to_string(kLengthSlack) + " more)"});
  }
  return problems;
}

}  // namespace oska
