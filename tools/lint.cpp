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

#include "formats.h"
#include "xmlsource.h"

#include "catalogue/msglimits.h"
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
// XML files: parsed as the library parses them, placed by their bytes.

struct ParsedXml {
  oSKAcommon::DOM_Document document;
  oSKAcommon::XmlParseError error;
};

// The reader's default settings are the catalogue's.
ParsedXml ParseXml(const std::string& path,
                   const oSKAcommon::XmlReadSettings& settings = oSKAcommon::XmlReadSettings()) {
  ParsedXml result;
  try {
    result.document = oSKAcommon::ReadXmlFile(path, settings, result.error);
  } catch (...) {
    result.error = oSKAcommon::XmlParseError();
    result.error.present = true;
    result.error.message = "the parser gave up (out of memory)";
  }
  return result;
}

// What the tool reads of an XML file's own bytes.
struct Source {
  XmlSourceMap map;
  EncodingCheck encoding;
  bool hasDoctype = false;
};

Source ReadSource(const std::string& path) {
  std::ostringstream bytes;
  const int fd = OSKA_OS::openRegularFile(path);
  if (fd >= 0) {
    OSKA_OS::FileStreamBuf file(fd);
    bytes << &file;
  }
  const std::string text = bytes.str();
  Source source;
  source.map = ScanXmlSource(text);
  source.encoding = CheckXmlEncoding(text);
  source.hasDoctype = text.find("<!DOCTYPE") != std::string::npos;
  return source;
}

std::string Hex(unsigned char byte) {
  static const char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0xF];
}

// The encoding findings that hold whether or not the file parses.
void AddEncodingFindings(const Source& source, FileReport& report) {
  if (source.encoding.latin1LooksUtf8) {
    Add(report, Severity::kWarning, "encoding-probably-utf8", "",
        "declares " + source.encoding.declared +
            ", but every byte above 0x7F is part of a valid UTF-8 sequence: the declaration is "
            "probably wrong",
        source.encoding.declLine, source.encoding.declColumn);
  }
}

// A file the parser refused, with the real cause: bytes that break the
// declared UTF-8 (the parser places that error far from its byte), a
// document that is well-formed but not valid, or a well-formedness error.
void AddParseFailure(const std::string& path, const oSKAcommon::XmlParseError& error,
                     const Source& source, FileReport& report) {
  report.parsed = false;
  const EncodingCheck& encoding = source.encoding;
  if (encoding.badUtf8) {
    Add(report, Severity::kError, "not-utf8", "",
        "not UTF-8 as declared: byte " + Hex(encoding.byte) + " starts no valid UTF-8 sequence",
        encoding.line, encoding.column);
    return;
  }
  if (error.line > 0) {
    oSKAcommon::XmlReadSettings unvalidated;
    unvalidated.validation = oSKAcommon::XmlReadSettings::kValidateNever;
    if (!ParseXml(path, unvalidated).error.present) {
      Add(report, Severity::kError, "not-valid", "",
          std::string("not valid against its ") + (source.hasDoctype ? "DTD" : "schema") + ": " +
              error.message,
          error.line, error.column);
      return;
    }
  }
  Add(report, Severity::kError, "not-well-formed", "", "not well-formed: " + error.message,
      error.line, error.column);
}

// The line and column of each element of a parsed document, from its
// bytes: the n-th start tag of the file is the n-th element of the document
// in document order, leaving out what entity references bring in. When the
// two counts differ, no element is placed.
class Places {
 public:
  Places(const DOMElement* root, const XmlSourceMap& map) : map_(map) {
    std::vector<const DOMNode*> stack{root};
    std::vector<const DOMNode*> order;
    while (!stack.empty()) {
      const DOMNode* node = stack.back();
      stack.pop_back();
      order.push_back(node);
      std::vector<const DOMNode*> children;
      for (const DOMNode* child = node->getFirstChild(); child != nullptr;
           child = child->getNextSibling()) {
        if (child->getNodeType() == DOMNode::ELEMENT_NODE) children.push_back(child);
      }
      stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    if (order.size() != map.elements.size()) return;
    for (std::size_t i = 0; i < order.size(); ++i) index_[order[i]] = i;
  }

  void place(const DOMNode* element, unsigned long& line, unsigned long& column) const {
    auto found = index_.find(element);
    if (found == index_.end()) return;
    line = map_.elements[found->second].line;
    column = map_.elements[found->second].column;
  }

 private:
  const XmlSourceMap& map_;
  std::map<const DOMNode*, std::size_t> index_;
};

// Places the last finding or item of `report` at `element`.
void PlaceFinding(FileReport& report, const Places& places, const DOMNode* element) {
  places.place(element, report.findings.back().line, report.findings.back().column);
}

void PlaceItem(FileReport& report, const Places& places, const DOMNode* element) {
  places.place(element, report.items.back().line, report.items.back().column);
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

bool IsBlank(const XMLCh* text) {
  for (; text != nullptr && *text != 0; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
  }
  return true;
}

// Why a lookup of a message does not return the text its author wrote, or
// an empty string when it does.
std::string FirstChildProblem(const DOMElement* message) {
  const DOMNode* first = message->getFirstChild();
  if (first == nullptr) return std::string();
  switch (first->getNodeType()) {
    case DOMNode::COMMENT_NODE:
      return "its first child is a comment: a lookup returns the comment's text, not the message";
    case DOMNode::PROCESSING_INSTRUCTION_NODE:
      return "its first child is a processing instruction: a lookup returns its data, not the "
             "message";
    case DOMNode::ENTITY_REFERENCE_NODE:
      return "its first child is an entity reference: a lookup returns no text";
    case DOMNode::CDATA_SECTION_NODE:
      if (first->getNextSibling() != nullptr) {
        return "its first child is a CDATA section followed by more: a lookup returns the CDATA "
               "section's text only";
      }
      return std::string();
    default:
      return std::string();
  }
}

// A named element with element children that also holds text: a lookup of
// it as a message returns its first child's text only.
bool MixesTextAndElements(const DOMElement* element) {
  for (const DOMNode* child = element->getFirstChild(); child != nullptr;
       child = child->getNextSibling()) {
    const auto type = child->getNodeType();
    if ((type == DOMNode::TEXT_NODE || type == DOMNode::CDATA_SECTION_NODE) &&
        !IsBlank(child->getNodeValue())) {
      return true;
    }
  }
  return false;
}

void WalkMessages(DOMElement* element, const std::string& path, const Places& places,
                  FileReport& report) {
  const std::vector<DOMElement*> children = ElementChildren(element);
  std::set<std::string> names;
  for (DOMElement* child : children) {
    if (child->getAttributeNode(kName) != nullptr) names.insert(Narrow(child->getAttribute(kName)));
  }

  const std::string limit = std::to_string(oSKAcommon::kMaxArgBytes);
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
        WalkMessages(child, path + "/" + tag, places, report);
      } else {
        Add(report, Severity::kError, "name-missing", path,
            "element <" + tag + "> has no name attribute: it can never be found");
        PlaceFinding(report, places, child);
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
    } else if (name.size() > oSKAcommon::kMaxArgBytes) {
      Add(report, Severity::kWarning, "name-too-long", path,
          "name \"" + name.substr(0, 37) + "...\" has " + std::to_string(name.size()) +
              " bytes: a lookup takes at most " + limit);
    } else if (tag == "param") {
      report.items.push_back(
          MakeItem("param", itemPath, Narrow(oSKAcommon::catalogue_internal::ValueOf(child))));
      PlaceItem(report, places, child);
      continue;
    } else if (hasChildren) {
      report.items.push_back(MakeItem("group", itemPath));
      PlaceItem(report, places, child);
      if (itemPath.size() > oSKAcommon::kMaxArgBytes && path.size() <= oSKAcommon::kMaxArgBytes) {
        Add(report, Severity::kWarning, "tag-path-too-long", itemPath,
            "the tag path has " + std::to_string(itemPath.size()) +
                " bytes: a lookup takes at most " + limit + ", so nothing below it can be found");
        PlaceFinding(report, places, child);
      }
      if (MixesTextAndElements(child)) {
        Add(report, Severity::kWarning, "text-and-elements", itemPath,
            "holds text and elements: a lookup of it returns the text of its first child only");
        PlaceFinding(report, places, child);
      }
      WalkMessages(child, itemPath, places, report);
      continue;
    } else {
      report.items.push_back(
          MakeItem("message", itemPath, Narrow(oSKAcommon::catalogue_internal::ValueOf(child))));
      PlaceItem(report, places, child);
      const std::string problem = FirstChildProblem(child);
      if (!problem.empty()) {
        Add(report, Severity::kWarning, "first-child", itemPath, problem);
        PlaceFinding(report, places, child);
      }
      continue;
    }
    PlaceFinding(report, places, child);
  }
}

FileReport ReadMessageFile(const std::string& path) {
  FileReport report;
  const Source source = ReadSource(path);
  AddEncodingFindings(source, report);
  const ParsedXml parsed = ParseXml(path);
  if (parsed.error.present) {
    AddParseFailure(path, parsed.error, source, report);
    return report;
  }
  DOMElement* root = parsed.document.get()->getDocumentElement();
  const Places places(root, source.map);
  WalkMessages(root, Narrow(root->getTagName()), places, report);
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
    const std::size_t bad = FirstBadUtf8(detail.raw);
    if (bad != std::string::npos) {
      // The column counts bytes of the line as written, the mark included.
      const std::size_t column = bad + 1 + (detail.byteOrderMark ? 3 : 0);
      Add(report, Severity::kWarning, "not-utf8", "",
          "byte " + Hex(static_cast<unsigned char>(detail.raw[bad])) + " at byte " +
              std::to_string(column) + " is not UTF-8: lookups return the bytes as they are",
          number, column);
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

bool InitAdapter(oSKAcommon::ConfigAdapter& adapter, const std::string& path, const Source& source,
                 FileReport& report) {
  if (adapter.init(path) == 0) return true;
  const oSKAcommon::XmlParseError& error = adapter.lastError();
  if (source.encoding.badUtf8 || (error.present && error.line > 0)) {
    AddParseFailure(path, error, source, report);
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
bool OpenRootGroup(oSKAcommon::ConfigAdapter& adapter, const std::string& path,
                   const Source& source, const char* failure, std::string& root,
                   FileReport& report) {
  if (!InitAdapter(adapter, path, source, report)) return false;
  std::string desc;
  oSKAcommon::ParamPairList unused;
  if (adapter.getRootGroup(root, desc, unused) == 0) return true;
  Add(report, Severity::kError, "no-root-group", "", failure);
  return false;
}

// Places the last finding or item at the element `index` of the file's
// bytes (nowhere for -1).
void PlaceLastFinding(FileReport& report, const Source& source, int index) {
  source.map.place(index, report.findings.back().line, report.findings.back().column);
}

void PlaceLastItem(FileReport& report, const Source& source, int index) {
  source.map.place(index, report.items.back().line, report.items.back().column);
}

// Walks the groups as the registry does: depth-first, a group's parameters
// before its sub-groups, each sub-group reached through the node in hand.
// The group path and key prefix live on one shared string each, and the walk
// keeps its own stack, so a file deep or wide costs time and memory linear in
// its size. Each group's element in the file's bytes goes along, to place
// what is found in it.
void WalkResourceGroups(oSKAcommon::ConfigAdapter& adapter, const std::string& root,
                        const std::string& rootPrefix, const Source& source,
                        std::set<std::string>& keys, FileReport& report) {
  struct Level {
    oSKAcommon::SubGroupList groups;
    std::size_t next;
    std::size_t pathLength;
    std::size_t prefixLength;
    std::set<std::string> seen;
    XmlChildren children;
    std::map<std::string, int> occurrences;
  };
  std::vector<Level> levels;
  std::string groupPath = root;
  std::string keyPrefix = rootPrefix;

  auto enter = [&](const oSKAcommon::ConfigGroup& group, int element) {
    oSKAcommon::ParamPairList params;
    if (adapter.getAllSysParam(group, params) != 0) {
      Add(report, Severity::kError, "group-unreadable", groupPath,
          "the group cannot be read: adding the file fails here");
      PlaceLastFinding(report, source, element);
      return;
    }
    XmlChildren children(source.map, element);
    std::map<std::string, int> paramOccurrences;
    for (const oSKAcommon::PARAMPAIR& param : params) {
      const std::string key = keyPrefix + param.name;
      const int place = children.find(true, param.name, paramOccurrences[param.name]++);
      if (!keys.insert(key).second) {
        Add(report, Severity::kError, "key-repeated", groupPath,
            "key \"" + key + "\" repeats an earlier one: the first value wins");
        PlaceLastFinding(report, source, place);
      } else {
        report.items.push_back(MakeItem("key", key, param.value));
        PlaceLastItem(report, source, place);
      }
    }
    oSKAcommon::SubGroupList groups;
    if (adapter.getSysParamGroups(group, groups) != 0) return;
    levels.push_back(
        {std::move(groups), 0, groupPath.size(), keyPrefix.size(), {}, std::move(children), {}});
  };

  enter(adapter.findGroup(root), source.map.elements.empty() ? -1 : 0);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.groups.size()) {
      levels.pop_back();
      continue;
    }
    const oSKAcommon::ConfigSubGroup& sub = level.groups[level.next++];
    const std::string& name = sub.name;
    const int element = level.children.find(false, name, level.occurrences[name]++);
    groupPath.resize(level.pathLength);
    keyPrefix.resize(level.prefixLength);
    if (name.find('/') != std::string::npos) {
      Add(report, Severity::kError, "group-slash", groupPath,
          "group \"" + name +
              "\" contains \"/\": it is unreachable and adding the file fails there");
      PlaceLastFinding(report, source, element);
    } else if (name.empty()) {
      // It would address its own parent again.
      Add(report, Severity::kError, "group-empty", groupPath,
          "a group has an empty name: adding the file fails there");
      PlaceLastFinding(report, source, element);
    } else if (!level.seen.insert(name).second) {
      Add(report, Severity::kError, "group-repeated", groupPath,
          "group \"" + name + "\" repeats an earlier group: its contents can never be found");
      PlaceLastFinding(report, source, element);
    } else {
      groupPath += "/" + name;
      keyPrefix += name + "/";
      enter(sub.group, element);
    }
  }
}

FileReport ReadXmlResource(const std::string& path) {
  FileReport report;
  const Source source = ReadSource(path);
  AddEncodingFindings(source, report);
  oSKAcommon::ConfigAdapter adapter;
  std::string root;
  if (!OpenRootGroup(adapter, path, source, "no root group: adding the file fails", root, report)) {
    return report;
  }
  if (root.find('/', root.find_first_not_of('/')) != std::string::npos) {
    Add(report, Severity::kError, "group-slash", root,
        "root group name contains \"/\": it is unreachable and adding the file fails");
    return report;
  }
  std::set<std::string> keys;
  WalkResourceGroups(adapter, root, oska_registry_internal::xmlKeyPrefix(root), source, keys,
                     report);
  return report;
}

FileReport ReadLocaleFile(const std::string& path) {
  FileReport report;
  const Source source = ReadSource(path);
  AddEncodingFindings(source, report);
  oSKAcommon::ConfigAdapter adapter;
  std::string root;
  if (!OpenRootGroup(adapter, path, source, "no root group: loading fails", root, report)) {
    return report;
  }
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
  const XmlChildren groups(source.map, source.map.elements.empty() ? -1 : 0);

  // Groups that are not desc elements: every name in `all` beyond the
  // number of times it is tagged.
  std::map<std::string, int> taggedCount;
  for (const oSKAcommon::ConfigSubGroup& group : taggedGroups) ++taggedCount[group.name];
  std::map<std::string, int> allSeen;
  for (const std::string& name : all) {
    const int occurrence = allSeen[name]++;
    if (taggedCount[name] > 0) {
      --taggedCount[name];
      continue;
    }
    Add(report, Severity::kError, "group-not-desc", root,
        "group \"" + name + "\" is not a <" + groupTag + "> element: the locale table ignores it");
    PlaceLastFinding(report, source, groups.find(false, name, occurrence));
  }

  std::map<std::string, int> seen;
  for (const oSKAcommon::ConfigSubGroup& group : taggedGroups) {
    const std::string& name = group.name;
    const int occurrence = seen[name]++;
    const int element = groups.find(false, name, occurrence, groupTag.c_str());
    if (name.find('/') != std::string::npos) {
      Add(report, Severity::kError, "group-slash", root,
          "group \"" + name + "\" contains \"/\": it is unreachable and loading fails there");
      PlaceLastFinding(report, source, element);
      continue;
    }
    if (occurrence > 0) {
      Add(report, Severity::kError, "group-repeated", root,
          "group \"" + name + "\" repeats an earlier group: it is ignored whole");
      PlaceLastFinding(report, source, element);
      continue;
    }
    report.items.push_back(MakeItem("group", name));
    PlaceLastItem(report, source, element);
    oSKAcommon::ParamPairList params;
    const std::string where = root + "/" + name;
    if (adapter.getAllSysParam(group.group, params) != 0) {
      Add(report, Severity::kError, "group-unreadable", where,
          "the group cannot be read: loading fails here");
      PlaceLastFinding(report, source, element);
      continue;
    }
    const XmlChildren keys(source.map, element);
    // The table keeps the last value of a repeated key.
    std::map<std::string, std::size_t> indexOf;
    std::map<std::string, int> keySeen;
    for (const oSKAcommon::PARAMPAIR& param : params) {
      const int place = keys.find(true, param.name, keySeen[param.name]++);
      auto inserted = indexOf.emplace(param.name, report.items.size());
      if (!inserted.second) {
        Item& earlier = report.items[inserted.first->second];
        Add(report, Severity::kError, "key-repeated", where,
            "key \"" + param.name + "\" repeats an earlier one: the later value \"" + param.value +
                "\" replaces \"" + earlier.text + "\"");
        earlier.text = param.value;
        PlaceLastFinding(report, source, place);
      } else {
        report.items.push_back(MakeItem("key", name + "/" + param.name, param.value));
        PlaceLastItem(report, source, place);
      }
    }
  }
  return report;
}

// Read from the bytes, so a file that does not parse is still told apart.
std::string RootElementName(const std::string& path) {
  const Source source = ReadSource(path);
  return source.map.elements.empty() ? std::string() : source.map.elements[0].tag;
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
  if (path.find(std::string(oska_registry_internal::kResourceDir) + "/") != std::string::npos) {
    return FileKind::kResourceXml;
  }
  return FileKind::kMessage;
}

namespace {

// What printf would misread in the items' texts. Only texts with a "%" are
// formats; date formats are strftime's, not printf's.
void AddFormatFindings(FileReport& report) {
  for (const Item& item : report.items) {
    if (item.text.find('%') == std::string::npos) continue;
    const FormatScan scan = ScanFormat(item.text);
    if (scan.dateFormat) continue;
    for (const FormatProblem& problem : scan.problems) {
      Add(report, FormatProblemIsError(problem.kind) ? Severity::kError : Severity::kWarning,
          FormatProblemCode(problem.kind), item.path, DescribeFormatProblem(problem), item.line,
          item.column);
    }
  }
}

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
  AddFormatFindings(report);
  for (Finding& finding : report.findings) finding.file = path;
  // In the order of the file; what has no place comes first.
  std::stable_sort(report.findings.begin(), report.findings.end(),
                   [](const Finding& x, const Finding& y) {
                     return x.line != y.line ? x.line < y.line : x.column < y.column;
                   });
  return report;
}

std::string InOneLine(const Finding& finding) {
  if (finding.line == 0) return finding.message;
  return "line " + std::to_string(finding.line) + ", column " + std::to_string(finding.column) +
         ": " + finding.message;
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
