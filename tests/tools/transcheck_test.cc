// The translation checks, the marks and the counts of diff, on pairs of
// texts and on small language directories.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compare.h"
#include "findingcodes.h"
#include "marks.h"
#include "testutil/testutil.h"
#include "transcheck.h"

namespace {

// Returns the codes in the order CheckTranslation gives them. The languages are fixed to en and
// fr, so the Japanese, Arabic and German rows of the table below are checked as fr too.
std::vector<std::string> Codes(const std::string& a, const std::string& b, bool same = false) {
  std::vector<std::string> codes;
  for (const oska::TranslationProblem& p : oska::CheckTranslation(a, b, "en", "fr", same)) {
    codes.push_back(p.code);
  }
  return codes;
}

bool Has(const std::vector<std::string>& codes, const std::string& code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Each row gives the finding it must give and one that a careless check
// would give and it must not.
TEST(TranslationCheckTest, EachCheckOnPairsOfTexts) {
  // An empty gives means that just the absence of notGives is checked. Many rows come in pairs
  // around a limit: 2 characters growing to 39 are too-long while 4 growing to 18 are not, and a
  // double space is reported when the original lacks it but not when it has one too. Position
  // 2147483648 is one more than a 32-bit signed int can hold.
  const struct {
    const char* original;
    const char* translation;
    const char* gives;
    const char* notGives;
  } cases[] = {
      {"Done", "Fait %s", "placeholders-differ", "unchanged"},
      {"Link %s is down", "Le lien %d est coupé", "placeholders-differ", "end-punctuation"},
      {"%s is %d degrees", "%2$d degrés pour %1$s", "", "placeholders-differ"},
      {"%1$s %2$s %3$s", "%1$s %3$s", "format-position-gap", "format-position-too-large"},
      {"%1$d files", "%2147483648$d fichiers", "format-position-too-large", "format-position-gap"},
      {" Next", "Suivant", "whitespace-leading", "whitespace-trailing"},
      {"Name: ", "Nom :", "whitespace-trailing", "end-punctuation"},
      {"Line one\nline two", "Ligne un ligne deux", "newline-count", "whitespace-trailing"},
      {"Delete it?", "Supprimer", "end-punctuation", "whitespace-trailing"},
      {"Delete it?", "Supprimer ?", "", "end-punctuation"},
      {"Delete it?", "Supprimer\xC2\xA0?", "", "end-punctuation"},
      {"Saved.", "保存しました。", "", "end-punctuation"},
      {"Really?", "真的吗？", "", "end-punctuation"},
      {"Really?", "حقا؟", "", "end-punctuation"},
      {"Stop!", "停止！", "", "end-punctuation"},
      {"Open map...", "Ouvrir la carte…", "", "end-punctuation"},
      {"Open map...", "Ouvrir la carte.", "end-punctuation", "whitespace-trailing"},
      {"Two words", "Deux  mots", "doubled-space", "unchanged"},
      {"Two  columns", "Deux  colonnes", "", "doubled-space"},
      {"See https://example.org/help.", "Voir https://example.org/aide.", "urls-differ",
       "end-punctuation"},
      {"See https://example.org/help.", "Voir https://example.org/help.", "", "urls-differ"},
      {"Write to admin@example.org", "Écrire à root@example.org", "urls-differ", "markup-differs"},
      {"<b>Warning</b>: disk full", "<b>Attention : disque plein", "markup-differs", "urls-differ"},
      {"&lt;b&gt;Warning&lt;/b&gt;", "&lt;b&gt;Attention&lt;/b&gt;", "", "markup-differs"},
      {"&lt;b&gt;Warning&lt;/b&gt;", "&lt;i&gt;Attention&lt;/i&gt;", "markup-differs",
       "tokens-differ"},
      {"<a href=\"x\">Help</a>", "<a href=\"y\" title=\"Aide\">Aide</a>", "", "markup-differs"},
      {"a < b and c > d", "a < b et c > d", "", "markup-differs"},
      {"{0} of {1} done", "{0} sur {2} faits", "tokens-differ", "placeholders-differ"},
      {"{1} of {0}", "{0} sur {1}", "", "tokens-differ"},
      {"OK", "Akzeptieren und fortfahren, bitte jetzt", "too-long", "unchanged"},
      {"File", "Dateien und Ordner", "", "too-long"},
      {"Network map", "Network map", "unchanged", "too-long"},
      {"%s: %d", "%s: %d", "", "unchanged"},
      {"2", "2", "", "unchanged"},
  };
  for (const auto& row : cases) {
    const std::vector<std::string> codes = Codes(row.original, row.translation);
    // The codes found are joined for the failure message, so a failing row shows what the check
    // gave instead.
    std::string all;
    for (const std::string& code : codes) all += code + " ";
    // EXPECT rather than ASSERT lets the remaining rows run after one has failed.
    if (*row.gives != '\0') {
      EXPECT_TRUE(Has(codes, row.gives))
          << row.original << " -> " << row.translation << ": " << all;
    }
    EXPECT_FALSE(Has(codes, row.notGives))
        << row.original << " -> " << row.translation << ": " << all;
  }
}

TEST(TranslationCheckTest, SeveritiesAndTheTable) {
  for (const oska::TranslationProblem& p : oska::CheckTranslation("Done", "Fait %s", "en", "fr")) {
    // Holds for whatever is found on this pair, so a second finding of lower severity would fail
    // here as well.
    EXPECT_EQ(p.severity, oska::Severity::kError) << p.code;
  }
  // Every code given is in the one table, with the severity the table says.
  for (const auto& pair :
       {std::make_pair("Name: ", " Nom %d  <b>"), std::make_pair("Exit", "Exit")}) {
    // The first pair breaks several rules at once (a leading space, a placeholder and a tag the
    // original lacks, a doubled space), so one call looks up several codes; the second is an
    // identical text.
    for (const oska::TranslationProblem& p :
         oska::CheckTranslation(pair.first, pair.second, "en", "fr")) {
      const oska::FindingCode* entry = oska::FindFindingCode(p.code);
      // Has to be an ASSERT: the next line dereferences entry.
      ASSERT_NE(entry, nullptr) << p.code;
      EXPECT_EQ(entry->severity, p.severity) << p.code;
    }
  }
  // The same pair with and without the same flag: identical texts are reported as unchanged unless
  // they are declared to be meant so. Comparing whole vectors also shows that nothing else is
  // reported for OK.
  EXPECT_TRUE(Codes("OK", "OK", true).empty());
  EXPECT_EQ(Codes("OK", "OK"), std::vector<std::string>{"unchanged"});
}

// ---------------------------------------------------------------------------
// Marks, in comments the readers pass over.

TEST(MarksTest, XmlMarksHoldForTheElementAndWhatIsInside) {
  const std::string bytes =
      "<?xml version=\"1.0\"?>\n"
      "<!-- oska: ignore-file too-long -->\n"
      "<m>\n"
      "  <!-- oska: same -->\n"
      "  <msg name=\"a\">OK</msg>\n"
      "  <msg name=\"b\">Cancel</msg>\n"
      "  <!-- oska: ignore urls-differ, markup-differs -->\n"
      "  <!-- a comment of the author's -->\n"
      "  <g name=\"g\">\n"
      "    <msg name=\"c\">x</msg>\n"
      "  </g>\n"
      "  <!-- oska: smae -->\n"
      "  <msg name=\"d\">y</msg>\n"
      "</m>\n";
  const oska::FileMarks marks(bytes, oska::FileKind::kMessage);
  // Line and column of the element's opening bracket, both counted from 1: two spaces of indent
  // put it at column 3.
  const oska::TextMarks a = marks.at(5, 3);
  EXPECT_TRUE(a.same);
  // The file-wide mark reaches a, while the ignore mark further down, which belongs to g, does
  // not.
  EXPECT_EQ(a.ignored, (std::set<std::string>{"too-long"}));
  // The same mark ends with the element that follows it, so the sibling b is not covered.
  EXPECT_FALSE(marks.at(6, 3).same);
  // Message c has no mark of its own. It takes the two codes from the enclosing g, although an
  // ordinary comment stands between the mark and g, and the file-wide code is added to them.
  const oska::TextMarks c = marks.at(10, 5);
  EXPECT_FALSE(c.same);
  EXPECT_EQ(c.ignored, (std::set<std::string>{"too-long", "urls-differ", "markup-differs"}));
  EXPECT_EQ(marks.unknown(), std::vector<std::string>{" smae"});
}

TEST(MarksTest, TextMarksHoldForTheNextKey) {
  const std::string bytes =
      "# oska: same\n"
      "app.name = Network Manager\n"
      "# oska: ignore doubled-space\n"
      "# the author's own comment\n"
      "table = a  b\n"
      "other = c\n"
      "# oska: ignore-file end-punctuation\n";
  const oska::FileMarks marks(bytes, oska::FileKind::kResourceText);
  EXPECT_TRUE(marks.at(2, 0).same);
  // The ordinary comment between mark and key does not use up the mark, so table still gets
  // doubled-space, joined with the file-wide code.
  EXPECT_EQ(marks.at(5, 0).ignored, (std::set<std::string>{"doubled-space", "end-punctuation"}));
  // The marks for app.name and table are spent by now; other keeps just the file-wide code.
  EXPECT_FALSE(marks.at(6, 0).same);
  EXPECT_EQ(marks.at(6, 0).ignored, (std::set<std::string>{"end-punctuation"}));
}

// ---------------------------------------------------------------------------
// diff's counts.

std::vector<std::string> FindingCodes(const oska::DiffReport& diff) {
  // Keeps the order of the report, which the tests compare as well as the codes themselves.
  std::vector<std::string> codes;
  for (const oska::Finding& f : diff.findings) codes.push_back(f.code);
  return codes;
}

// One key for each outcome: t is translated, u is left as it was, o has a new original since the
// old directory, m is absent from the translation, n is identical but marked same, and x exists in
// the translation alone.
TEST(DiffCountsTest, TranslatedUnchangedOutdatedMissing) {
  testutil::TempDir old;
  testutil::TempDir a;
  testutil::TempDir b;
  old.write("ui.properties", "t = Open\nu = Close\no = Save file\nm = Quit\n");
  a.write("ui.properties",
          "t = Open\nu = Close\no = Save the file\nm = Quit\n# oska: same\nn = Network Manager\n");
  b.write("ui.properties", "t = Ouvrir\nu = Close\no = Enregistrer\nn = Network Manager\nx = 1\n");
  oska::DiffOptions options;
  // The old directory holds the earlier originals. Here o went from "Save file" to "Save the
  // file", which makes its existing translation outdated.
  options.oldDir = old.path();
  const oska::DiffReport diff = oska::CompareDirectories(a.path(), b.path(), options);
  ASSERT_EQ(diff.files.size(), 1u);
  const oska::FileStat& s = diff.total;
  // The total counts the keys of the original, t, u, o, m and n. Translated, unchanged, outdated
  // and missing add up to it (2 + 1 + 1 + 1 = 5), while extra stands outside the sum.
  EXPECT_EQ(s.total, 5u);
  // Four of the five have an entry in the translation; m has none.
  EXPECT_EQ(s.present, 4u);
  EXPECT_EQ(s.translatedTexts, 2u);  // t, and n marked same
  EXPECT_EQ(s.unchanged, 1u);        // u
  EXPECT_EQ(s.outdated, 1u);         // o
  EXPECT_EQ(s.missing, 1u);          // m
  EXPECT_EQ(s.extra, 1u);            // x
  // 2 translated texts of 5 give 40 percent; outdated and unchanged texts do not count towards it.
  EXPECT_DOUBLE_EQ(s.translated(), 40.0);
  const std::vector<std::string> codes = FindingCodes(diff);
  // The missing key comes first although m follows u and o in the file, so the order is not simply
  // that of the keys. The index 2 used below relies on it.
  EXPECT_EQ(codes, (std::vector<std::string>{"missing", "unchanged", "outdated", "extra"}));
  const oska::Finding& outdated = diff.findings[2];
  EXPECT_EQ(outdated.item, "o");
  EXPECT_EQ(outdated.details, (std::vector<std::pair<std::string, std::string>>{
                                  {"was", "Save file"}, {"now", "Save the file"}}));

  // Ignoring a code hides its findings and adds them to the ignored count: one unchanged and one
  // extra make 2.
  options.ignored = {"unchanged", "extra"};
  const oska::DiffReport quiet = oska::CompareDirectories(a.path(), b.path(), options);
  EXPECT_EQ(FindingCodes(quiet), (std::vector<std::string>{"missing", "outdated"}));
  EXPECT_EQ(quiet.ignored, 2u);
  EXPECT_EQ(quiet.total.unchanged, 1u);  // the counts stay
}

TEST(DiffCountsTest, AFileThatCannotBeComparedCountsAsNotTranslated) {
  testutil::TempDir a;
  testutil::TempDir b;
  a.write("m.xml", "<m>\n<g name=\"g\"><msg name=\"x\">One</msg><msg name=\"y\">Two</msg></g></m>");
  // The file declares UTF-8 but holds the single byte E9 followed by a t, which is not a valid
  // sequence.
  b.write("m.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<m>\n<g name=\"g\">"
          "<msg name=\"x\">Un \xE9t\xE9</msg></g></m>");
  a.write("ok.properties", "k = Key\n");
  b.write("ok.properties", "k = Clé\n");
  const oska::DiffReport diff = oska::CompareDirectories(a.path(), b.path());
  // Both texts of m.xml stay in the total and are counted as unread, so a broken file lowers the
  // share translated instead of dropping out of it: 2 unread and 1 translated from ok.properties
  // make 3.
  EXPECT_EQ(diff.total.total, 3u);
  EXPECT_EQ(diff.total.unread, 2u);
  EXPECT_EQ(diff.total.translatedTexts, 1u);
  ASSERT_EQ(diff.errors.size(), 1u);
  // The error names the file on the translation side, since that is the one that cannot be
  // decoded.
  EXPECT_EQ(diff.errors[0].path, b.path() + "/m.xml");
  EXPECT_EQ(diff.errors[0].line, 3u);
  EXPECT_EQ(diff.errors[0].column, 30u);
  EXPECT_NE(diff.errors[0].message.find("not UTF-8 as declared"), std::string::npos);
}

TEST(DiffCountsTest, MarksInTheTranslationTurnChecksOff) {
  testutil::TempDir a;
  testutil::TempDir b;
  a.write("m.xml",
          "<m>\n  <msg name=\"a\">OK</msg>\n  <msg name=\"b\">Save</msg>\n"
          "  <msg name=\"c\">Done</msg>\n</m>\n");
  // Here the marks stand in the translation, not in the original. Both b and c end in punctuation
  // that the original lacks, but just b has an ignore mark.
  b.write("m.xml",
          "<m>\n  <!-- oska: same -->\n  <msg name=\"a\">OK</msg>\n"
          "  <!-- oska: ignore end-punctuation -->\n  <msg name=\"b\">Sichern.</msg>\n"
          "  <msg name=\"c\">Fertig!</msg>\n</m>\n");
  const oska::DiffReport diff = oska::CompareDirectories(a.path(), b.path());
  EXPECT_EQ(FindingCodes(diff), std::vector<std::string>{"end-punctuation"});
  EXPECT_EQ(diff.findings[0].item, "m/c");
  // A finding on punctuation does not stop a text from counting as translated, and the same mark
  // makes the identical OK count too.
  EXPECT_EQ(diff.total.translatedTexts, 3u);
  // This is the finding suppressed for b. The same mark on a adds nothing here, as it makes OK a
  // valid translation rather than hiding a finding.
  EXPECT_EQ(diff.ignored, 1u);
}

}  // namespace
