// Fuzzes the message catalogue: the input is a message file, loaded with
// init (and reloaded with isSync), then looked up in every form on tag paths
// and message names taken from the input itself (its `name` attribute values
// and element names, and a raw slice of the bytes).
//
// Checks, for every lookup: each form, read through the index, answers what
// the document walk answers on the same file (status, text, widened text,
// lists); the forms agree with each other (the string form gives the buffer
// form's text, or the message name on failure; the wide forms give the
// narrow text widened, also when the wide arguments carry characters above
// U+00FF that narrow to the same bytes); failures leave the out-arguments
// untouched as documented; every result is freed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "catalogue/msgcodes.h"
#include "catalogue/oSKAMsgImpl.h"
#include "fuzz_util.h"
#include "platform/commutil.h"
#include "tests/catalogue/index_differential.h"

namespace {

constexpr size_t kMaxTokens = 4;

// Attribute values of name="..." / name='...' and element names, at most
// kMaxTokens of each kind, NULs dropped.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> names, elements;
  for (size_t i = 0; i < text.size() && names.size() < kMaxTokens; ++i) {
    if (text.compare(i, 5, "name=") != 0 || i + 5 >= text.size()) continue;
    char quote = text[i + 5];
    if (quote != '"' && quote != '\'') continue;
    size_t end = text.find(quote, i + 6);
    if (end == std::string::npos) break;
    names.push_back(text.substr(i + 6, end - i - 6));
    i = end;
  }
  for (size_t i = 0; i + 1 < text.size() && elements.size() < kMaxTokens; ++i) {
    if (text[i] != '<' || text[i + 1] == '/' || text[i + 1] == '!' || text[i + 1] == '?') continue;
    size_t end = text.find_first_of(" \t\r\n/>", i + 1);
    if (end == std::string::npos) end = text.size();
    elements.push_back(text.substr(i + 1, end - i - 1));
  }
  names.insert(names.end(), elements.begin(), elements.end());
  for (auto& t : names) t.erase(std::remove(t.begin(), t.end(), '\0'), t.end());
  return names;
}

std::wstring Widen(const std::string& s, wchar_t high) {
  std::wstring w;
  for (unsigned char c : s) w.push_back(static_cast<wchar_t>(high | c));
  return w;
}

class Lookups {
 public:
  explicit Lookups(oSKAcommon::oSKAMsgImpl& impl) : impl_(impl) {}

  void message(const std::string& path, const std::string& name) {
    char* narrow = nullptr;
    int rc = impl_.getMsg(path.c_str(), name.c_str(), narrow);
    FUZZ_CHECK(rc == oSKAcommon::kMsgSuccess || rc == oSKAcommon::kMsgFailure);
    FUZZ_CHECK((rc == 0) == (narrow != nullptr));
    const std::string viaString = impl_.getMsg(path, name);
    if (rc == 0) {
      FUZZ_CHECK(viaString == narrow);
    } else {
      FUZZ_CHECK(viaString == name);
    }

    wchar_t* wide = nullptr;
    int wrc = impl_.sgetMsg(path.c_str(), name.c_str(), wide);
    FUZZ_CHECK(wrc == rc);
    FUZZ_CHECK((wrc == 0) == (wide != nullptr));
    if (wide != nullptr) {
      FUZZ_CHECK(wcslen(wide) <= std::strlen(narrow));
      FUZZ_CHECK(oSKACommonUtils::STR2WSTR(std::string(narrow)) == wide);
    }

    // The wide form narrows each character to its low 8 bits, so arguments
    // with a high byte set must find what the narrow form found.
    if (path.size() < 256 && name.size() < 256) {
      for (wchar_t high : {static_cast<wchar_t>(0), static_cast<wchar_t>(0x4100)}) {
        wchar_t* viaWide = nullptr;
        const std::wstring wpath = Widen(path, high), wname = Widen(name, high);
        int vrc = impl_.wgetMsg(wpath.c_str(), wname.c_str(), viaWide);
        FUZZ_CHECK(vrc == rc);
        if (viaWide != nullptr) FUZZ_CHECK(wide != nullptr && wcscmp(viaWide, wide) == 0);
        delete[] viaWide;
      }
    } else {
      wchar_t* untouched = nullptr;
      const std::wstring wpath = Widen(path, 0), wname = Widen(name, 0);
      FUZZ_CHECK(impl_.wgetMsg(wpath.c_str(), wname.c_str(), untouched) == oSKAcommon::kMsgFailure);
      FUZZ_CHECK(untouched == nullptr);
    }
    delete[] wide;
    delete[] narrow;
  }

  void lists(const std::string& path) {
    oSKAcommon::ParamList* params = nullptr;
    int rc = impl_.getMsgSeq(path, params);
    FUZZ_CHECK(rc == 0 || rc == oSKAcommon::kMsgPathNotFound || rc == oSKAcommon::kMsgFailure);
    FUZZ_CHECK(params != nullptr);
    for (CORBA::ULong i = 0; i < params->length(); ++i) {
      FUZZ_CHECK((*params)[i].name.in() != nullptr && (*params)[i].value.in() != nullptr);
    }
    delete params;

    oSKAcommon::StringSeq* groups = nullptr;
    int grc = impl_.getMsgGroups(path, groups);
    FUZZ_CHECK(grc == 0 || grc == oSKAcommon::kMsgPathNotFound || grc == oSKAcommon::kMsgFailure);
    FUZZ_CHECK(groups != nullptr);
    for (CORBA::ULong i = 0; i < groups->length(); ++i) {
      FUZZ_CHECK((*groups)[i].in() != nullptr);
    }
    delete groups;
  }

 private:
  oSKAcommon::oSKAMsgImpl& impl_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  const std::string path = scratch.write("messages.xml", data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);

  // A table of its own per input, so the documents are released after it.
  cattest::WalkedImpl impl;
  int rc = impl.init("m", path, false);
  FUZZ_CHECK(rc == oSKAcommon::kMsgSuccess || rc == oSKAcommon::kMsgLoadFailed);
  // A reload of the same bytes answers the same.
  FUZZ_CHECK(impl.init("m", path, true) == rc);

  // The index against the walk, on the same file parsed again.
  if (rc == oSKAcommon::kMsgSuccess) {
    oSKAcommon::DOM_Document document;
    FUZZ_CHECK(cattest::WalkedImpl::loadXML(path, document) == oSKAcommon::kMsgSuccess);
    const cattest::Probes probes = cattest::ProbesOf(text, "m", 4);
    for (const auto& p : probes.paths) {
      for (const auto& n : probes.names) {
        const std::string differs = impl.disagreement(document, "m", p, n);
        if (!differs.empty()) {
          std::fprintf(stderr, "index and walk differ: %s", differs.c_str());
          FUZZ_CHECK(differs.empty());
        }
      }
    }
  }

  std::vector<std::string> tokens = Tokens(text);
  // A raw slice of the input, long enough to cross the 256-byte limit.
  std::string raw = text.substr(0, 300);
  raw.erase(std::remove(raw.begin(), raw.end(), '\0'), raw.end());
  tokens.push_back(raw);

  std::vector<std::string> paths = {"m", "m/", "/m", "M"};
  for (const auto& a : tokens) {
    paths.push_back("m/" + a);
    paths.push_back(a);
  }
  for (size_t i = 0; i < tokens.size() && i < 3; ++i) {
    for (size_t j = 0; j < tokens.size() && j < 3; ++j) {
      paths.push_back("m/" + tokens[i] + "/" + tokens[j]);
    }
  }
  std::vector<std::string> names = tokens;
  names.push_back("");

  Lookups lookups(impl);
  for (const auto& p : paths) {
    lookups.lists(p);
    for (const auto& n : names) lookups.message(p, n);
  }
  return 0;
}
