// Helpers of the locale table tests: an installation root in a temporary
// directory, and checks of the table's failure traces.
#ifndef COMMON_CLIENT_TESTS_LOCALE_LOCALE_FIXTURE_H_
#define COMMON_CLIENT_TESTS_LOCALE_LOCALE_FIXTURE_H_

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "testutil/testutil.h"

namespace localetest {

// A temporary OSKA_ROOT with OSKA_LANGUAGE set, for one test.
class LocaleRoot {
 public:
  explicit LocaleRoot(const std::string& language = "en_US")
      : root_env_("OSKA_ROOT", dir_.path()),
        language_env_("OSKA_LANGUAGE", language),
        language_(language) {}

  // The full path initialize() reads for `file`.
  std::string pathOf(const std::string& file) const {
    return dir_.path() + "/platform/conf/locale/" + language_ + "/" + file;
  }

  // Writes a locale file of the current language.
  void write(const std::string& file, const std::string& contents) const {
    testutil::WriteFile(pathOf(file), contents);
  }

  const std::string& root() const { return dir_.path(); }

 private:
  testutil::TempDir dir_;
  testutil::ScopedEnv root_env_;
  testutil::ScopedEnv language_env_;
  std::string language_;
};

// A locale file with root group "res" around `body`.
inline std::string LocaleFile(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<locale name=\"res\">\n" + body + "</locale>\n";
}

inline std::string EscapeRegex(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// Checks that `records` hold exactly one trace, at level 5 and selector 2,
// whose text is `head` + "(" + `subject` + "," + a non-zero result + "," +
// an errno value + ")" + `tail`.
inline void ExpectOneFailureTrace(const std::vector<testutil::TraceRecord>& records,
                                  const std::string& head, const std::string& subject,
                                  const std::string& tail) {
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, 5);
  EXPECT_EQ(records[0].selector, 2);
  const std::regex expected(EscapeRegex(head + "(" + subject + ",") +
                            R"(-?[1-9][0-9]*,-?[0-9]+\))" + EscapeRegex(tail));
  EXPECT_TRUE(std::regex_match(records[0].text, expected)) << records[0].text;
}

}  // namespace localetest

#endif  // COMMON_CLIENT_TESTS_LOCALE_LOCALE_FIXTURE_H_
