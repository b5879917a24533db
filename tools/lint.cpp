#include "lint.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <xercesc/dom/DOM.hpp>

#include "catalogue/oSKAMsg.h"
#include "platform/findfile.h"
#include "platform/xmlplatform.h"
#include "platform/xmlutil.h"

namespace oska {

namespace {

using xercesc::DOMElement;
using xercesc::DOMNode;

// The registry's text line rules.
constexpr std::size_t kLineBuffer = 1024;  // a line holds at most 1023 characters
constexpr std::size_t kMaxKey = 255;
constexpr std::size_t kMaxValue = 767;

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The registry's test for an XML resource file.
bool IsRegistryXmlPath(const std::string& path) {
  return path.size() >= 5 && EndsWith(path, ".xml");
}

bool HasXmlEndingAnyCase(const std::string& path) { return EndsWith(Lower(path), ".xml"); }

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string Trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsWhite(text[begin])) ++begin;
  while (end > begin && IsWhite(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string Quote(const std::string& text) {
  // Long keys and values are shown by their beginning only.
  if (text.size() > 40) return "\"" + text.substr(0, 37) + "...\"";
  return "\"" + text + "\"";
}

// Text of the DOM in the local code page, as the catalogue transcodes it.
std::string Narrow(const XMLCh* text) { return oSKAcommon::NarrowXmlText(text); }

std::wstring Widen(const std::string& text) {
  std::wstring result(text.size() + 1, L'\0');
  std::size_t n = std::mbstowcs(&result[0], text.c_str(), result.size());
  if (n == static_cast<std::size_t>(-1)) {
    // Not valid in the locale's encoding: keep the bytes as they are.
    for (std::size_t i = 0; i < text.size(); ++i) result[i] = static_cast<unsigned char>(text[i]);
    n = text.size();
  }
  result.resize(n);
  return result;
}

std::string NarrowWide(const wchar_t* text) {
  std::size_t length = std::wcstombs(nullptr, text, 0);
  if (length == static_cast<std::size_t>(-1)) {
    std::string result;
    for (const wchar_t* p = text; *p != L'\0'; ++p) result += static_cast<char>(*p & 0xff);
    return result;
  }
  std::string result(length + 1, '\0');
  std::wcstombs(&result[0], text, result.size());
  result.resize(length);
  return result;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string Unreadable(const std::string& path) {
  std::ifstream in(path.c_str());
  if (!in.is_open()) return std::strerror(errno);
  if (!FileExists(path)) return "not a regular file";
  return std::string();
}

// ---------------------------------------------------------------------------
// Message files: parsed as the catalogue parses them.

struct ParsedXml {
  oSKAcommon::DOM_Document document;
  oSKAcommon::XmlParseError error;
};

// The defaults of the reader are the catalogue's settings.
ParsedXml ParseLikeCatalogue(const std::string& path) {
  ParsedXml result;
  try {
    result.document = oSKAcommon::ReadXmlFile(path, oSKAcommon::XmlReadSettings(), result.error);
  } catch (...) {
    result.error = oSKAcommon::XmlParseError();
    result.error.present = true;
    result.error.message = "the parser gave up (out of memory)";
  }
  return result;
}

Finding ParseFinding(const oSKAcommon::XmlParseError& error, FileReport& report) {
  report.parsed = false;
  Finding finding;
  finding.line = error.line;
  finding.column = error.column;
  finding.text = "not well-formed: " + error.message;
  return finding;
}

std::vector<DOMElement*> ElementChildren(DOMNode* node) {
  std::vector<DOMElement*> children;
  for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    if (child->getNodeType() == DOMNode::ELEMENT_NODE) {
      children.push_back(static_cast<DOMElement*>(child));
    }
  }
  return children;
}

const XMLCh kName[] = u"name";

void WalkMessages(DOMElement* element, const std::string& path, FileReport& report) {
  const std::vector<DOMElement*> children = ElementChildren(element);
  std::set<std::string> names;
  for (DOMElement* child : children) {
    if (child->getAttributeNode(kName) != nullptr) names.insert(Narrow(child->getAttribute(kName)));
  }

  std::set<std::string> seen;
  std::set<std::string> seenTags;
  for (DOMElement* child : children) {
    const std::string tag = Narrow(child->getTagName());
    const bool firstOfTag = seenTags.insert(tag).second;
    const bool hasChildren = !ElementChildren(child).empty();
    Finding finding;
    finding.where = path;

    if (child->getAttributeNode(kName) == nullptr) {
      // The tag-path locator still reaches a nameless element by its element
      // name, so only a leaf, or one hidden behind a name or an earlier tag,
      // can never be found.
      const bool reachable = firstOfTag && names.count(tag) == 0;
      if (hasChildren && reachable) {
        WalkMessages(child, path + "/" + tag, report);
      } else {
        finding.text = "element <" + tag + "> has no name attribute: it can never be found";
        report.findings.push_back(finding);
      }
      continue;
    }

    const std::string name = Narrow(child->getAttribute(kName));
    if (name.empty()) {
      finding.text = "element <" + tag + "> has an empty name: it can never be found";
      report.findings.push_back(finding);
    } else if (name.find('/') != std::string::npos) {
      finding.text = "name \"" + name + "\" contains \"/\": it can never be found";
      report.findings.push_back(finding);
    } else if (!seen.insert(name).second) {
      finding.text =
          "name \"" + name + "\" repeats an earlier element: lookups always find the earlier one";
      report.findings.push_back(finding);
    } else if (tag == "param") {
      report.items.push_back("param " + path + "/" + name);
    } else if (hasChildren) {
      report.items.push_back("group " + path + "/" + name);
      WalkMessages(child, path + "/" + name, report);
    } else {
      report.items.push_back("message " + path + "/" + name);
    }
  }
}

FileReport ReadMessageFile(const std::string& path) {
  FileReport report;
  const ParsedXml parsed = ParseLikeCatalogue(path);
  if (parsed.error.present) {
    report.findings.push_back(ParseFinding(parsed.error, report));
    return report;
  }
  DOMElement* root = parsed.document.get()->getDocumentElement();
  WalkMessages(root, Narrow(root->getTagName()), report);
  return report;
}

// ---------------------------------------------------------------------------
// Text resource files: the registry's line reader.

FileReport ReadTextResource(const std::string& path) {
  FileReport report;
  std::ifstream in(path.c_str(), std::ios::in);
  std::map<std::string, unsigned long> keys;  // key -> line that defined it
  unsigned long number = 0;
  while (in.is_open() && in.good()) {
    char buffer[kLineBuffer];
    std::memset(buffer, 0, sizeof buffer);
    in.getline(buffer, sizeof buffer);
    ++number;
    Finding finding;
    finding.line = number;
    // getline fails (and the registry stops reading) on a line it cannot
    // hold; at the end of the file it sets eof instead.
    if (in.fail() && !in.eof()) {
      finding.text = "line longer than 1023 characters: the rest of the file is ignored";
      report.findings.push_back(finding);
    } else if (in.fail() && buffer[0] == '\0') {
      break;  // nothing left: the end of the file
    }

    const std::string line = Trim(buffer);
    if (line.empty() || line[0] == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      finding.text = "no \"=\": the line is ignored";
      report.findings.push_back(finding);
      continue;
    }
    const std::string fullKey = Trim(line.substr(0, equals));
    const std::string key = Trim(line.substr(0, std::min(equals, kMaxKey)));
    if (key != fullKey) {
      finding.text = "key " + Quote(fullKey) + " has " + std::to_string(fullKey.size()) +
                     " characters: it is cut to 255";
      report.findings.push_back(finding);
    }
    const std::string value = Trim(line.substr(equals + 1));
    if (value.size() > kMaxValue) {
      finding.text = "value of key " + Quote(key) + " has " + std::to_string(value.size()) +
                     " characters: it is cut to 767";
      report.findings.push_back(finding);
    }
    auto inserted = keys.emplace(key, number);
    if (!inserted.second) {
      finding.text = "key " + Quote(key) + " repeats line " +
                     std::to_string(inserted.first->second) + ": the first value wins";
      report.findings.push_back(finding);
    } else {
      report.items.push_back("key " + key);
    }
  }
  return report;
}

// ---------------------------------------------------------------------------
// Configuration files, through the library's reader.

bool InitAdapter(oSKAcommon::ConfigAdapter& adapter, const std::string& path, FileReport& report) {
  if (adapter.init(path) == 0) return true;
  const oSKAcommon::XmlParseError& error = adapter.lastError();
  if (error.present && error.line > 0) {
    report.findings.push_back(ParseFinding(error, report));
  } else {
    report.parsed = false;
    Finding finding;
    finding.text = "cannot be read as a configuration file" +
                   (error.present ? ": " + error.message : std::string());
    report.findings.push_back(finding);
  }
  return false;
}

// Reads `path` and its root group's name into `root`; false with a finding
// (`failure` when the root group is missing) when either cannot be read.
bool OpenRootGroup(oSKAcommon::ConfigAdapter& adapter, const std::string& path, const char* failure,
                   std::string& root, FileReport& report) {
  if (!InitAdapter(adapter, path, report)) return false;
  std::string desc;
  oSKAcommon::ParamPairList unused;
  if (adapter.getRootGroup(root, desc, unused) == 0) return true;
  report.findings.push_back(Finding{0, 0, "", failure});
  return false;
}

void WalkResourceGroup(oSKAcommon::ConfigAdapter& adapter, const std::string& groupPath,
                       const std::string& keyPrefix, std::set<std::string>& keys,
                       FileReport& report) {
  Finding finding;
  finding.where = groupPath;
  oSKAcommon::ParamPairList params;
  if (adapter.getAllSysParam(groupPath, params) != 0) {
    finding.text = "the group cannot be read: adding the file fails here";
    report.findings.push_back(finding);
    return;
  }
  for (const oSKAcommon::PARAMPAIR& param : params) {
    const std::string key = keyPrefix + param.name;
    if (!keys.insert(key).second) {
      finding.text = "key \"" + key + "\" repeats an earlier one: the first value wins";
      report.findings.push_back(finding);
    } else {
      report.items.push_back("key " + key);
    }
  }
  oSKAcommon::StringList groups;
  if (adapter.getSysParamGroups(groupPath, groups) != 0) return;
  std::set<std::string> seen;
  for (const std::string& name : groups) {
    if (name.find('/') != std::string::npos) {
      finding.text = "group \"" + name +
                     "\" contains \"/\": it is unreachable and adding the file fails there";
      report.findings.push_back(finding);
    } else if (!seen.insert(name).second) {
      finding.text =
          "group \"" + name + "\" repeats an earlier group: its contents can never be found";
      report.findings.push_back(finding);
    } else {
      WalkResourceGroup(adapter, groupPath + "/" + name, keyPrefix + name + "/", keys, report);
    }
  }
}

FileReport ReadXmlResource(const std::string& path) {
  FileReport report;
  oSKAcommon::ConfigAdapter adapter;
  std::string root;
  if (!OpenRootGroup(adapter, path, "no root group: adding the file fails", root, report)) {
    return report;
  }
  const std::string prefix = (!root.empty() && root[0] == '/') ? root + "/" : "/" + root + "/";
  if (root.find('/', root.find_first_not_of('/')) != std::string::npos) {
    report.findings.push_back(Finding{0, 0, root,
                                      "root group name contains \"/\": it is unreachable and "
                                      "adding the file fails"});
    return report;
  }
  std::set<std::string> keys;
  WalkResourceGroup(adapter, root, prefix, keys, report);
  return report;
}

FileReport ReadLocaleFile(const std::string& path) {
  FileReport report;
  oSKAcommon::ConfigAdapter adapter;
  std::string root;
  if (!OpenRootGroup(adapter, path, "no root group: loading fails", root, report)) return report;
  const std::string prefix = "/" + root + "/";
  oSKAcommon::StringList tagged;
  oSKAcommon::StringList all;
  if (adapter.getSysParamGroupsByTag(prefix, "desc", tagged) != 0 ||
      adapter.getSysParamGroups(root, all) != 0) {
    report.findings.push_back(Finding{0, 0, root, "the root group cannot be read: loading fails"});
    return report;
  }

  // Groups that are not desc elements: every name in `all` beyond the
  // number of times it is tagged.
  std::map<std::string, int> taggedCount;
  for (const std::string& name : tagged) ++taggedCount[name];
  for (const std::string& name : all) {
    if (taggedCount[name] > 0) {
      --taggedCount[name];
      continue;
    }
    report.findings.push_back(Finding{
        0, 0, root, "group \"" + name + "\" is not a <desc> element: the locale table ignores it"});
  }

  std::set<std::string> seen;
  for (const std::string& name : tagged) {
    Finding finding;
    finding.where = root;
    if (name.find('/') != std::string::npos) {
      finding.text =
          "group \"" + name + "\" contains \"/\": it is unreachable and loading fails there";
      report.findings.push_back(finding);
      continue;
    }
    if (!seen.insert(name).second) {
      finding.text = "group \"" + name + "\" repeats an earlier group: it is ignored whole";
      report.findings.push_back(finding);
      continue;
    }
    report.items.push_back("group " + name);
    oSKAcommon::ParamPairList params;
    finding.where = root + "/" + name;
    if (adapter.getAllSysParam(prefix + name, params) != 0) {
      finding.text = "the group cannot be read: loading fails here";
      report.findings.push_back(finding);
      continue;
    }
    std::map<std::string, std::string> values;
    for (const oSKAcommon::PARAMPAIR& param : params) {
      auto inserted = values.emplace(param.name, param.value);
      if (!inserted.second) {
        finding.text = "key \"" + param.name + "\" repeats an earlier one: the later value \"" +
                       param.value + "\" replaces \"" + inserted.first->second + "\"";
        report.findings.push_back(finding);
        inserted.first->second = param.value;
      } else {
        report.items.push_back("key " + name + "/" + param.name);
      }
    }
  }
  return report;
}

std::string RootElementName(const std::string& path) {
  const ParsedXml parsed = ParseLikeCatalogue(path);
  if (parsed.error.present) return std::string();
  return Narrow(parsed.document.get()->getDocumentElement()->getTagName());
}

}  // namespace

const char* KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kMessage:
      return "message";
    case FileKind::kResourceText:
      return "text resource";
    case FileKind::kResourceXml:
      return "XML resource";
    case FileKind::kLocale:
      return "locale";
  }
  return "";
}

bool ParseKindOption(const std::string& text, const std::string& path, FileKind& kind) {
  if (text == "message") {
    kind = FileKind::kMessage;
  } else if (text == "locale") {
    kind = FileKind::kLocale;
  } else if (text == "resource") {
    // The registry itself decides by the ending.
    kind = IsRegistryXmlPath(path) ? FileKind::kResourceXml : FileKind::kResourceText;
  } else {
    return false;
  }
  return true;
}

FileKind GuessKind(const std::string& path) {
  // The registry reads every path without a lower-case ".xml" as text.
  if (!IsRegistryXmlPath(path)) return FileKind::kResourceText;
  const std::string root = RootElementName(path);
  if (root == "locale") return FileKind::kLocale;
  if (root == "res" || root == "resources") return FileKind::kResourceXml;
  if (path.find("platform/conf/locale/") != std::string::npos) return FileKind::kLocale;
  if (path.find("etc/conf/locale/") != std::string::npos) return FileKind::kResourceXml;
  return FileKind::kMessage;
}

FileReport ReadFile(const std::string& path, FileKind kind) {
  FileReport report;
  report.unreadable = Unreadable(path);
  if (!report.unreadable.empty()) return report;

  if (kind == FileKind::kResourceText && HasXmlEndingAnyCase(path)) {
    // An XML file the registry would read line by line: nothing else in it
    // is worth reporting.
    Finding finding;
    finding.text = EndsWith(path, ".xml")
                       ? "the name is only \".xml\": the registry reads it as a text file"
                       : "ends in \"" + path.substr(path.size() - 4) +
                             "\", not \".xml\": the registry reads it as a text file";
    report.findings.push_back(finding);
    return report;
  }
  switch (kind) {
    case FileKind::kMessage:
      return ReadMessageFile(path);
    case FileKind::kResourceText:
      return ReadTextResource(path);
    case FileKind::kResourceXml:
      return ReadXmlResource(path);
    case FileKind::kLocale:
      return ReadLocaleFile(path);
  }
  return report;
}

std::string FormatFinding(const std::string& path, const Finding& finding) {
  std::ostringstream out;
  out << path;
  if (finding.line > 0) {
    out << ':' << finding.line;
    if (finding.column > 0) out << ':' << finding.column;
    out << ": ";
  } else if (!finding.where.empty()) {
    out << ": " << finding.where << ": ";
  } else {
    out << ": ";
  }
  out << finding.text;
  return out.str();
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

bool IsLintedName(const std::string& name) {
  const std::string lower = Lower(name);
  return EndsWith(lower, ".xml") || EndsWith(lower, ".properties") || EndsWith(lower, ".res") ||
         EndsWith(lower, ".txt");
}

bool ListInto(const std::string& dir, const std::string& relative,
              std::vector<std::string>& files) {
  // The catalogue's search keeps one process-wide state: take every entry
  // of this directory, close the search, then descend.
  std::vector<std::pair<std::string, bool>> entries;
  const std::wstring wideDir = Widen(dir);
  WIN32_FIND_DATAW entry;
  while (oSKAcommon::oSKAMsg::QXFindFiles(wideDir.c_str(), entry) == 0) {
    entries.emplace_back(NarrowWide(entry.cFileName),
                         (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  }
  oSKAcommon::oSKAMsg::QXFindClose();
  for (const auto& e : entries) {
    if (e.first.empty() || e.first[0] == '.') continue;
    const std::string rel = relative.empty() ? e.first : relative + "/" + e.first;
    if (e.second) {
      ListInto(dir + "/" + e.first, rel, files);
    } else if (IsLintedName(e.first)) {
      files.push_back(rel);
    }
  }
  return true;
}

}  // namespace

bool ListFiles(const std::string& dir, std::vector<std::string>& files) {
  if (!IsDirectory(dir)) return false;
  ListInto(dir, "", files);
  std::sort(files.begin(), files.end());
  return true;
}

}  // namespace oska
