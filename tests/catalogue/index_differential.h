// Compares the catalogue's indexed lookups with the document walks they
// stand for. Shared by the differential test and the message file fuzzer.
#ifndef COMMON_CLIENT_TESTS_CATALOGUE_INDEX_DIFFERENTIAL_H_
#define COMMON_CLIENT_TESTS_CATALOGUE_INDEX_DIFFERENTIAL_H_

#include <cstring>
#include <cwchar>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/msgcodes.h"
#include "catalogue/oSKAMsgImpl.h"
#include "platform/commutil.h"

namespace cattest {

// An implementation object whose walks are reachable. Module `module` must
// be loaded from a file that `document` was parsed from as well.
class WalkedImpl : public oSKAcommon::oSKAMsgImpl {
 public:
  using oSKAMsgImpl::loadXML;

  // "" when every lookup form of this object answers for `path` and `name`
  // what the walks over `document` answer; else what differed.
  std::string disagreement(const oSKAcommon::DOM_Document& document, const std::string& module,
                           const std::string& path, const std::string& name) {
    std::ostringstream out;
    const std::string label = "path [" + path + "] name [" + name + "]: ";
    const bool inModule = FirstPiece(path) == module;

    // The message forms. The walk starts where the argument checks and the
    // module look-up end.
    int expected = oSKAcommon::kMsgFailure;
    std::string expectedText;
    if (inModule && Accepted(path, name)) {
      CORBA::String_var walked;
      expected = msgTranslateImpl(path.c_str(), name.c_str(), walked.out(), document);
      expectedText = walked.in();
    }
    CORBA::String_var indexed;
    const int core = msgTranslate(path.c_str(), name.c_str(), indexed.out());
    if (core != expected || expectedText != indexed.in()) {
      out << label << "msgTranslate " << core << " [" << indexed.in() << "], walk " << expected
          << " [" << expectedText << "]\n";
    }
    const bool found = expected == oSKAcommon::kMsgSuccess;

    const std::string viaString = getMsg(path, name);
    if (viaString != (found ? expectedText : name)) {
      out << label << "getMsg(string) [" << viaString << "]\n";
    }
    char* narrow = nullptr;
    const int narrowRc = getMsg(path.c_str(), name.c_str(), narrow);
    if ((narrowRc == 0) != found || (found && (narrow == nullptr || expectedText != narrow))) {
      out << label << "getMsg(char*) " << narrowRc << "\n";
    }
    delete[] narrow;

    const std::wstring expectedWide = oSKACommonUtils::STR2WSTR(expectedText);
    wchar_t* wide = nullptr;
    const int wideRc = sgetMsg(path.c_str(), name.c_str(), wide);
    if ((wideRc == 0) != found || (found && (wide == nullptr || expectedWide != wide))) {
      out << label << "sgetMsg " << wideRc << "\n";
    }
    delete[] wide;
    if (path.size() <= 255 && name.size() <= 255 && path.find('\0') == std::string::npos &&
        name.find('\0') == std::string::npos) {
      // Characters above U+00FF narrow to their low byte.
      for (wchar_t high : {static_cast<wchar_t>(0), static_cast<wchar_t>(0x4100)}) {
        wchar_t* viaWide = nullptr;
        const int rc = wgetMsg(Widened(path, high).c_str(), Widened(name, high).c_str(), viaWide);
        if ((rc == 0) != found || (found && (viaWide == nullptr || expectedWide != viaWide))) {
          out << label << "wgetMsg " << rc << "\n";
        }
        delete[] viaWide;
      }
    }

    // The lists.
    oSKAcommon::ParamList walkedParams;
    const int paramsExpected =
        inModule ? msgSeqImpl(path, document, walkedParams) : oSKAcommon::kMsgFailure;
    oSKAcommon::ParamList* params = nullptr;
    const int paramsRc = getMsgSeq(path, params);
    if (paramsRc != paramsExpected || params == nullptr || !SameParams(*params, walkedParams)) {
      out << label << "getMsgSeq " << paramsRc << ", walk " << paramsExpected << "\n";
    }
    delete params;

    oSKAcommon::StringSeq walkedGroups;
    const int groupsExpected =
        inModule ? msgGroupsImpl(path, document, walkedGroups) : oSKAcommon::kMsgFailure;
    oSKAcommon::StringSeq* groups = nullptr;
    const int groupsRc = getMsgGroups(path, groups);
    if (groupsRc != groupsExpected || groups == nullptr || !SameNames(*groups, walkedGroups)) {
      out << label << "getMsgGroups " << groupsRc << ", walk " << groupsExpected << "\n";
    }
    delete groups;
    return out.str();
  }

 private:
  // The module piece as the lookups take it: up to the first NUL.
  static std::string FirstPiece(const std::string& path) {
    const char* text = path.c_str();
    while (*text == '/') ++text;
    const char* end = text;
    while (*end != '\0' && *end != '/') ++end;
    return std::string(text, end);
  }

  static bool Accepted(const std::string& path, const std::string& name) {
    const std::size_t pathLength = std::strlen(path.c_str());
    const std::size_t nameLength = std::strlen(name.c_str());
    return pathLength > 0 && nameLength > 0 && pathLength <= 256 && nameLength <= 256 &&
           std::strchr(name.c_str(), '/') == nullptr;
  }

  static std::wstring Widened(const std::string& text, wchar_t high) {
    std::wstring wide;
    for (unsigned char c : text) wide.push_back(static_cast<wchar_t>(high | c));
    return wide;
  }

  static bool SameParams(const oSKAcommon::ParamList& a, const oSKAcommon::ParamList& b) {
    if (a.length() != b.length()) return false;
    for (CORBA::ULong i = 0; i < a.length(); ++i) {
      if (std::strcmp(a[i].name.in(), b[i].name.in()) != 0 ||
          std::strcmp(a[i].value.in(), b[i].value.in()) != 0) {
        return false;
      }
    }
    return true;
  }

  static bool SameNames(const oSKAcommon::StringSeq& a, const oSKAcommon::StringSeq& b) {
    if (a.length() != b.length()) return false;
    for (CORBA::ULong i = 0; i < a.length(); ++i) {
      if (std::strcmp(a[i].in(), b[i].in()) != 0) return false;
    }
    return true;
  }
};

// Tag paths and message names to try on a message file: its `name` values
// and element names (at most `limit` of each), paths of up to three steps
// over them, and spellings with empty segments and a leading slash.
struct Probes {
  std::vector<std::string> paths;
  std::vector<std::string> names;
};

inline Probes ProbesOf(const std::string& text, const std::string& module, std::size_t limit) {
  std::vector<std::string> names, elements;
  for (std::size_t i = 0; i < text.size() && names.size() < limit; ++i) {
    if (text.compare(i, 5, "name=") != 0 || i + 5 >= text.size()) continue;
    const char quote = text[i + 5];
    if (quote != '"' && quote != '\'') continue;
    const std::size_t end = text.find(quote, i + 6);
    if (end == std::string::npos) break;
    names.push_back(text.substr(i + 6, end - i - 6));
    i = end;
  }
  for (std::size_t i = 0; i + 1 < text.size() && elements.size() < limit; ++i) {
    if (text[i] != '<' || text[i + 1] == '/' || text[i + 1] == '!' || text[i + 1] == '?') continue;
    std::size_t end = text.find_first_of(" \t\r\n/>", i + 1);
    if (end == std::string::npos) end = text.size();
    elements.push_back(text.substr(i + 1, end - i - 1));
  }
  std::vector<std::string> tokens = names;
  tokens.insert(tokens.end(), elements.begin(), elements.end());

  Probes probes;
  probes.names = tokens;
  probes.names.push_back("");
  probes.names.push_back("absent");
  probes.paths = {module, "/" + module, module + "/", "//" + module + "//", "other"};
  const std::size_t steps = tokens.size() < 6 ? tokens.size() : 6;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    probes.paths.push_back(module + "/" + tokens[i]);
    if (i >= steps) continue;
    probes.paths.push_back("/" + module + "//" + tokens[i] + "/");
    for (std::size_t j = 0; j < steps; ++j) {
      probes.paths.push_back(module + "/" + tokens[i] + "/" + tokens[j]);
      probes.paths.push_back(module + "//" + tokens[i] + "///" + tokens[j]);
      for (std::size_t k = 0; k < steps; k += 2) {
        probes.paths.push_back(module + "/" + tokens[i] + "/" + tokens[j] + "/" + tokens[k]);
      }
    }
  }
  return probes;
}

}  // namespace cattest

#endif  // COMMON_CLIENT_TESTS_CATALOGUE_INDEX_DIFFERENTIAL_H_
