#include "lint.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <map>
#include <set>
#include <sstream>

#include <xercesc/dom/DOM.hpp>

#include "catalogue/msgrules.h"
#include "catalogue/oSKAMsg.h"
#include "locale/localelimits.h"
#include "platform/findfile.h"
#include "platform/oskaos.h"
#include "platform/xmlplatform.h"
#include "platform/xmlutil.h"
#include "registry/resline.h"

namespace oska {

namespace {

using xercesc::DOMElement;
using xercesc::DOMNode;

using oska_registry_internal::kLineBufferSize;
using oska_registry_internal::kMaxKeyPart;
using oska_registry_internal::kMaxValue;
using oska_registry_internal::ResLineDetail;

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool HasXmlEndingAnyCase(const std::string& path) { return EndsWith(Lower(path), ".xml"); }

std::string Quote(const std::string& text) {
  // Long keys and values are shown by their beginning only.
  if (text.size() > 40) return "\"" + text.substr(0, 37) + "...\"";
  return "\"" + text + "\"";
}

// Text of the DOM in the local code page, as the library transcodes it.
std::string Narrow(const XMLCh* text) { return oSKAcommon::NarrowXmlText(text); }

Finding MakeFinding(Severity severity, const char* code, const std::string& item,
                    const std::string& message, unsigned long line = 0, unsigned long column = 0) {
  Finding finding;
  finding.severity = severity;
  finding.code = code;
  finding.item = item;
  finding.message = message;
  finding.line = line;
  finding.column = column;
  return finding;
}

void Add(FileReport& report, Severity severity, const char* code, const std::string& item,
         const std::string& message, unsigned long line = 0, unsigned long column = 0) {
  report.findings.push_back(MakeFinding(severity, code, item, message, line, column));
}

Item MakeItem(const char* kind, const std::string& path, const std::string& text = std::string()) {
  Item item;
  item.kind = kind;
  item.path = path;
  item.text = text;
  return item;
}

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

// Why the library could not open `path`, or "" when it can: opened the way
// every reader of the library opens a file, so a pipe never blocks the tool.
std::string Unreadable(const std::string& path) {
  const int fd = OSKA_OS::openRegularFile(path);
  if (fd < 0) {
    const int error = errno;
    return error == EINVAL || error == EISDIR ? "not a regular file" : std::strerror(error);
  }
  ::close(fd);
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

void AddParseFailure(const oSKAcommon::XmlParseError& error, FileReport& report) {
  report.parsed = false;
  Add(report, Severity::kError, "not-well-formed", "", "not well-formed: " + error.message,
      error.line, error.column);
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

  // The names of the named elements met so far: a lookup of a name that is
  // among them finds the earlier element (names compare as transcoded).
  std::set<std::string> earlierNames;
  std::set<std::string> seenTags;
  for (DOMElement* child : children) {
    const std::string tag = Narrow(child->getTagName());
    const bool firstOfTag = seenTags.insert(tag).second;
    const bool hasChildren = !ElementChildren(child).empty();

    if (child->getAttributeNode(kName) == nullptr) {
      // The tag-path locator still reaches a nameless element by its element
      // name, so only a leaf, or one hidden behind a name or an earlier tag,
      // can never be found.
      const bool reachable = firstOfTag && names.count(tag) == 0;
      if (hasChildren && reachable) {
        WalkMessages(child, path + "/" + tag, report);
      } else {
        Add(report, Severity::kError, "name-missing", path,
            "element <" + tag + "> has no name attribute: it can never be found");
      }
      continue;
    }

    const std::string name = Narrow(child->getAttribute(kName));
    const bool shadowed = !earlierNames.insert(name).second;
    const std::string itemPath = path + "/" + name;
    if (name.empty()) {
      Add(report, Severity::kError, "name-empty", path,
          "element <" + tag + "> has an empty name: it can never be found");
    } else if (name.find('/') != std::string::npos) {
      Add(report, Severity::kError, "name-slash", path,
          "name \"" + name + "\" contains \"/\": it can never be found");
    } else if (shadowed) {
      Add(report, Severity::kError, "name-repeated", path,
          "name \"" + name + "\" repeats an earlier element: lookups always find the earlier one");
    } else if (tag == "param") {
      report.items.push_back(
          MakeItem("param", itemPath, Narrow(oSKAcommon::catalogue_internal::ValueOf(child))));
    } else if (hasChildren) {
      report.items.push_back(MakeItem("group", itemPath));
      WalkMessages(child, itemPath, report);
    } else {
      report.items.push_back(
          MakeItem("message", itemPath, Narrow(oSKAcommon::catalogue_internal::ValueOf(child))));
    }
  }
}

FileReport ReadMessageFile(const std::string& path) {
  FileReport report;
  const ParsedXml parsed = ParseLikeCatalogue(path);
  if (parsed.error.present) {
    AddParseFailure(parsed.error, report);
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
  const int fd = OSKA_OS::openRegularFile(path);
  OSKA_OS::FileStreamBuf file(fd);
  std::istream in(&file);
  if (fd < 0) in.setstate(std::ios::failbit);
  std::map<std::string, unsigned long> keys;  // key -> line that defined it
  unsigned long number = 0;
  char key[kLineBufferSize];
  char value[kLineBufferSize];
  ResLineDetail detail;
  detail.firstLine = true;
  while (in.good()) {
    const int read = oska_registry_internal::readResLine(key, value, in, detail);
    ++number;
    if (detail.firstLine && detail.byteOrderMark) {
      Add(report, Severity::kInfo, "byte-order-mark", "",
          "starts with a UTF-8 byte-order mark: the registry skips it", number, 1);
    }
    detail.firstLine = false;
    // The reader leaves the stream's good state (and the registry stops
    // reading) on a line it cannot hold; at the end of the file it sets eof
    // instead.
    if (in.fail() && !in.eof()) {
      Add(report, Severity::kError, "line-too-long", "",
          "line longer than " + std::to_string(kLineBufferSize - 1) +
              " characters: the rest of the file is ignored",
          number);
    } else if (in.eof() && detail.raw.empty()) {
      break;  // nothing left: the end of the file
    }
    if (detail.kind == ResLineDetail::kNoEquals) {
      Add(report, Severity::kError, "no-equals", "", "no \"=\": the line is ignored", number);
    }
    if (read != 1) continue;

    if (detail.keyCut) {
      Add(report, Severity::kError, "key-too-long", "",
          "key " + Quote(key) + " has " + std::to_string(detail.keyLength) +
              " characters: it is cut to " + std::to_string(kMaxKeyPart),
          number);
    }
    if (detail.valueLength > kMaxValue) {
      Add(report, Severity::kError, "value-too-long", "",
          "value of key " + Quote(key) + " has " + std::to_string(detail.valueLength) +
              " characters: it is cut to " + std::to_string(kMaxValue),
          number);
    }
    auto inserted = keys.emplace(key, number);
    if (!inserted.second) {
      Add(report, Severity::kError, "key-repeated", "",
          "key " + Quote(key) + " repeats line " + std::to_string(inserted.first->second) +
              ": the first value wins",
          number);
    } else {
      Item item = MakeItem("key", key, value);
      item.line = number;
      report.items.push_back(item);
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
    AddParseFailure(error, report);
  } else {
    report.parsed = false;
    Add(report, Severity::kError, "unreadable-config", "",
        "cannot be read as a configuration file" +
            (error.present ? ": " + error.message : std::string()));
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
  Add(report, Severity::kError, "no-root-group", "", failure);
  return false;
}

// Walks the groups as the registry does: depth-first, a group's parameters
// before its sub-groups, each sub-group reached through the node in hand.
// The group path and key prefix live on one shared string each, and the walk
// keeps its own stack, so a file deep or wide costs time and memory linear in
// its size.
void WalkResourceGroups(oSKAcommon::ConfigAdapter& adapter, const std::string& root,
                        const std::string& rootPrefix, std::set<std::string>& keys,
                        FileReport& report) {
  struct Level {
    oSKAcommon::SubGroupList groups;
    std::size_t next;
    std::size_t pathLength;
    std::size_t prefixLength;
    std::set<std::string> seen;
  };
  std::vector<Level> levels;
  std::string groupPath = root;
  std::string keyPrefix = rootPrefix;

  auto enter = [&](const oSKAcommon::ConfigGroup& group) {
    oSKAcommon::ParamPairList params;
    if (adapter.getAllSysParam(group, params) != 0) {
      Add(report, Severity::kError, "group-unreadable", groupPath,
          "the group cannot be read: adding the file fails here");
      return;
    }
    for (const oSKAcommon::PARAMPAIR& param : params) {
      const std::string key = keyPrefix + param.name;
      if (!keys.insert(key).second) {
        Add(report, Severity::kError, "key-repeated", groupPath,
            "key \"" + key + "\" repeats an earlier one: the first value wins");
      } else {
        report.items.push_back(MakeItem("key", key, param.value));
      }
    }
    oSKAcommon::SubGroupList groups;
    if (adapter.getSysParamGroups(group, groups) != 0) return;
    levels.push_back({std::move(groups), 0, groupPath.size(), keyPrefix.size(), {}});
  };

  enter(adapter.findGroup(root));
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.groups.size()) {
      levels.pop_back();
      continue;
    }
    const oSKAcommon::ConfigSubGroup& sub = level.groups[level.next++];
    const std::string& name = sub.name;
    groupPath.resize(level.pathLength);
    keyPrefix.resize(level.prefixLength);
    if (name.find('/') != std::string::npos) {
      Add(report, Severity::kError, "group-slash", groupPath,
          "group \"" + name +
              "\" contains \"/\": it is unreachable and adding the file fails there");
    } else if (name.empty()) {
      // It would address its own parent again.
      Add(report, Severity::kError, "group-empty", groupPath,
          "a group has an empty name: adding the file fails there");
    } else if (!level.seen.insert(name).second) {
      Add(report, Severity::kError, "group-repeated", groupPath,
          "group \"" + name + "\" repeats an earlier group: its contents can never be found");
    } else {
      groupPath += "/" + name;
      keyPrefix += name + "/";
      enter(sub.group);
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
  if (root.find('/', root.find_first_not_of('/')) != std::string::npos) {
    Add(report, Severity::kError, "group-slash", root,
        "root group name contains \"/\": it is unreachable and adding the file fails");
    return report;
  }
  std::set<std::string> keys;
  WalkResourceGroups(adapter, root, oska_registry_internal::xmlKeyPrefix(root), keys, report);
  return report;
}

FileReport ReadLocaleFile(const std::string& path) {
  FileReport report;
  oSKAcommon::ConfigAdapter adapter;
  std::string root;
  if (!OpenRootGroup(adapter, path, "no root group: loading fails", root, report)) return report;
  const std::string prefix = oSKAcommon::locale_internal::groupPrefix(root);
  const std::string groupTag = oSKAcommon::locale_internal::kGroupTag;
  // The groups are read through the nodes the listings hand out, as the
  // locale table reads them.
  const oSKAcommon::ConfigGroup rootGroup = adapter.findGroup(prefix);
  oSKAcommon::SubGroupList taggedGroups;
  oSKAcommon::StringList all;
  if (adapter.getSysParamGroupsByTag(rootGroup, groupTag, taggedGroups) != 0 ||
      adapter.getSysParamGroups(root, all) != 0) {
    Add(report, Severity::kError, "group-unreadable", root,
        "the root group cannot be read: loading fails");
    return report;
  }

  // Groups that are not desc elements: every name in `all` beyond the
  // number of times it is tagged.
  std::map<std::string, int> taggedCount;
  for (const oSKAcommon::ConfigSubGroup& group : taggedGroups) ++taggedCount[group.name];
  for (const std::string& name : all) {
    if (taggedCount[name] > 0) {
      --taggedCount[name];
      continue;
    }
    Add(report, Severity::kError, "group-not-desc", root,
        "group \"" + name + "\" is not a <" + groupTag + "> element: the locale table ignores it");
  }

  std::set<std::string> seen;
  for (const oSKAcommon::ConfigSubGroup& group : taggedGroups) {
    const std::string& name = group.name;
    if (name.find('/') != std::string::npos) {
      Add(report, Severity::kError, "group-slash", root,
          "group \"" + name + "\" contains \"/\": it is unreachable and loading fails there");
      continue;
    }
    if (!seen.insert(name).second) {
      Add(report, Severity::kError, "group-repeated", root,
          "group \"" + name + "\" repeats an earlier group: it is ignored whole");
      continue;
    }
    report.items.push_back(MakeItem("group", name));
    oSKAcommon::ParamPairList params;
    const std::string where = root + "/" + name;
    if (adapter.getAllSysParam(group.group, params) != 0) {
      Add(report, Severity::kError, "group-unreadable", where,
          "the group cannot be read: loading fails here");
      continue;
    }
    // The table keeps the last value of a repeated key.
    std::map<std::string, std::size_t> indexOf;
    for (const oSKAcommon::PARAMPAIR& param : params) {
      auto inserted = indexOf.emplace(param.name, report.items.size());
      if (!inserted.second) {
        Item& earlier = report.items[inserted.first->second];
        Add(report, Severity::kError, "key-repeated", where,
            "key \"" + param.name + "\" repeats an earlier one: the later value \"" + param.value +
                "\" replaces \"" + earlier.text + "\"");
        earlier.text = param.value;
      } else {
        report.items.push_back(MakeItem("key", name + "/" + param.name, param.value));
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

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kInfo:
      return "info";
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
    kind = oska_registry_internal::isXmlResPath(path) ? FileKind::kResourceXml
                                                      : FileKind::kResourceText;
  } else {
    return false;
  }
  return true;
}

FileKind GuessKind(const std::string& path) {
  // The registry reads every path it does not take for XML as text.
  if (!oska_registry_internal::isXmlResPath(path)) return FileKind::kResourceText;
  const std::string root = RootElementName(path);
  if (root == "locale") return FileKind::kLocale;
  if (root == "res" || root == "resources") return FileKind::kResourceXml;
  if (path.find(std::string(oSKAcommon::locale_internal::kLocaleDir) + "/") != std::string::npos) {
    return FileKind::kLocale;
  }
  if (path.find("etc/conf/locale/") != std::string::npos) return FileKind::kResourceXml;
  return FileKind::kMessage;
}

namespace {

FileReport ReadByKind(const std::string& path, FileKind kind) {
  if (kind == FileKind::kResourceText && HasXmlEndingAnyCase(path)) {
    // An XML file the registry would read line by line: nothing else in it
    // is worth reporting, but its items are the keys the registry makes of
    // its lines.
    FileReport report = ReadTextResource(path);
    report.findings.clear();
    Add(report, Severity::kError, "xml-read-as-text", "",
        EndsWith(path, ".xml") ? "the name is only \".xml\": the registry reads it as a text file"
                               : "ends in \"" + path.substr(path.size() - 4) +
                                     "\", not \".xml\": the registry reads it as a text file");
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
  return FileReport();
}

}  // namespace

FileReport ReadFile(const std::string& path, FileKind kind) {
  FileReport report;
  report.unreadable = Unreadable(path);
  if (!report.unreadable.empty()) return report;
  report = ReadByKind(path, kind);
  for (Finding& finding : report.findings) finding.file = path;
  return report;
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
