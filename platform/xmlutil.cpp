// The platform side of the XML configuration library: the document handle,
// the tag-path locator, the error handler and the configuration reader.
#include "platform/xmlutil.h"

#include <string>
#include <unordered_map>
#include <utility>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "platform/ConfigErrorHandler.h"
#include "platform/DOMPrintFormatTarget.h"
#include "platform/commutil.h"
#include "platform/xmlplatform.h"

namespace oSKAcommon {

namespace {

using xercesc::DOMElement;
using xercesc::DOMNode;
using xercesc::XMLString;

const XMLCh kNameAttr[] = u"name";
const XMLCh kValueAttr[] = u"value";
const XMLCh kParamTag[] = u"param";

// Compares DOM text with a narrow segment as if the text were transcoded to
// the local code page.
class SegmentMatcher {
 public:
  explicit SegmentMatcher(const std::string& segment) : segment_(segment) {}

  bool matches(const XMLCh* text) const {
    return text != nullptr && XmlTextEquals(text, segment_.c_str());
  }

 private:
  const std::string& segment_;
};

// The value of an attribute. A value of one text node, the common case, is
// read from that node: DOMAttr::getValue() reaches the same node through a
// dynamic_cast that costs more than the rest of a child's visit. A value
// with entity references in it goes through getValue().
const XMLCh* AttrValue(const xercesc::DOMAttr* attr) {
  const DOMNode* first = attr->getFirstChild();
  if (first != nullptr && first->getNodeType() == DOMNode::TEXT_NODE &&
      first->getNextSibling() == nullptr) {
    return first->getNodeValue();
  }
  return attr->getValue();
}

// The value of the attribute `name` of `element`, "" when it has none (as
// DOMElement::getAttribute gives it).
const XMLCh* AttributeOf(const DOMElement* element, const XMLCh* name) {
  const xercesc::DOMAttr* attr = element->getAttributeNode(name);
  return attr != nullptr ? AttrValue(attr) : xercesc::XMLUni::fgZeroLenString;
}

DOMElement* AsElement(DOMNode* node) {
  return node != nullptr && node->getNodeType() == DOMNode::ELEMENT_NODE
             ? static_cast<DOMElement*>(node)
             : nullptr;
}

// The locator's step: the first child element whose `name` attribute equals
// the segment, else the first whose element name does.
DOMNode* FindTagChild(DOMNode* parent, const std::string& segment) {
  const SegmentMatcher matcher(segment);
  for (DOMNode* child = parent->getFirstChild(); child != nullptr;
       child = child->getNextSibling()) {
    DOMElement* element = AsElement(child);
    // getAttribute gives "" for a missing attribute, which never equals a
    // (non-empty) segment.
    if (element != nullptr && matcher.matches(AttributeOf(element, kNameAttr))) return child;
  }
  for (DOMNode* child = parent->getFirstChild(); child != nullptr;
       child = child->getNextSibling()) {
    DOMElement* element = AsElement(child);
    if (element != nullptr && matcher.matches(element->getTagName())) return child;
  }
  return nullptr;
}

// Configuration files: a `param` element with a `name` attribute is a
// parameter; every other element is a group.
bool IsParam(const DOMElement* element) {
  return XMLString::equals(element->getTagName(), kParamTag) &&
         element->getAttributeNode(kNameAttr) != nullptr;
}

// A group is named by its `name` attribute, else by its element name.
const XMLCh* GroupName(const DOMElement* element) {
  const xercesc::DOMAttr* name = element->getAttributeNode(kNameAttr);
  return name != nullptr ? AttrValue(name) : element->getTagName();
}

// The text content of `node`: its text and CDATA descendants in document
// order, entity expansions included, comments and processing instructions
// left out. Built here rather than with DOMNode::getTextContent, which
// allocates each answer from the document's heap until it is released, and
// walked through sibling and parent links rather than by recursion, so that
// text nested as deep as the parser allows reads on a small thread stack.
void AppendTextContent(const DOMNode* node, std::u16string& out) {
  const DOMNode* current = node->getFirstChild();
  while (current != nullptr) {
    const DOMNode::NodeType type = current->getNodeType();
    if (type == DOMNode::TEXT_NODE || type == DOMNode::CDATA_SECTION_NODE) {
      const XMLCh* value = current->getNodeValue();
      if (value != nullptr) out.append(value);
    } else if ((type == DOMNode::ELEMENT_NODE || type == DOMNode::ENTITY_REFERENCE_NODE) &&
               current->getFirstChild() != nullptr) {
      current = current->getFirstChild();
      continue;
    }
    // Next in document order, climbing back towards `node` as needed.
    while (current != node && current->getNextSibling() == nullptr) {
      current = current->getParentNode();
    }
    current = current == node ? nullptr : current->getNextSibling();
  }
}

std::string ParamValue(const DOMElement* param) {
  const xercesc::DOMAttr* value = param->getAttributeNode(kValueAttr);
  if (value != nullptr) return NarrowXmlText(AttrValue(value));
  std::u16string text;
  AppendTextContent(param, text);
  return NarrowXmlText(text.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------
// DOM_Document

DOM_Document::DOM_Document(xercesc::DOMDocument* document, std::shared_ptr<void> keepAlive) {
  if (document == nullptr) return;
  // The document's memory comes from the manager that keepAlive may hold, so
  // the document is released first and the manager dropped after it.
  document_.reset(document, [keepAlive](xercesc::DOMDocument* doc) mutable {
    doc->release();
    keepAlive.reset();
  });
}

// ---------------------------------------------------------------------------
// XMLTagsUtil

XMLTagsUtil::XMLTagsUtil(std::string tagPath) : m_Depth(0), m_Status(-1), m_Node(nullptr) {
  oSKACommonUtils::split(tagPath, "/", m_TagList);
}

int XMLTagsUtil::validatePath(const DOM_Document& document) {
  // m_Status is wider than the result; the results all fit.
  auto finish = [this](int status) {
    m_Status = status;
    return status;
  };
  m_Node = nullptr;
  m_Depth = 0;
  if (document.isNull() || m_TagList.empty()) {
    return finish(1);
  }
  // The first segment stands for the root element, whatever its name.
  DOMNode* node = document.get()->getDocumentElement();
  if (node == nullptr) {
    return finish(1);
  }
  m_Depth = 1;
  for (std::size_t i = 1; i < m_TagList.size(); ++i) {
    node = FindTagChild(node, m_TagList[i]);
    if (node == nullptr) {
      return finish(2);
    }
    ++m_Depth;
  }
  m_Node = node;
  return finish(0);
}

DOM_Node XMLTagsUtil::getNode() const { return m_Status == 0 ? m_Node : nullptr; }

}  // namespace oSKAcommon

// ---------------------------------------------------------------------------
// ConfigErrorHandler

ConfigErrorHandler::ConfigErrorHandler() : m_SawErrors(false) {}

ConfigErrorHandler::~ConfigErrorHandler() = default;

const oSKAcommon::XmlParseError& ConfigErrorHandler::firstError() const { return m_FirstError; }

void ConfigErrorHandler::warning(const xercesc::SAXParseException& /*exc*/) {}

void ConfigErrorHandler::error(const xercesc::SAXParseException& exc) {
  m_SawErrors = true;
  if (m_FirstError.present) return;
  m_FirstError.present = true;
  m_FirstError.line = static_cast<unsigned long>(exc.getLineNumber());
  m_FirstError.column = static_cast<unsigned long>(exc.getColumnNumber());
  m_FirstError.message = oSKAcommon::NarrowXmlText(exc.getMessage());
}

void ConfigErrorHandler::fatalError(const xercesc::SAXParseException& exc) { error(exc); }

void ConfigErrorHandler::resetErrors() {
  m_SawErrors = false;
  m_FirstError = oSKAcommon::XmlParseError();
}

// ---------------------------------------------------------------------------
// DOMPrintFormatTarget

void DOMPrintFormatTarget::writeChars(const XMLByte* toWrite, XMLSize_t count,
                                      xercesc::XMLFormatter* /*formatter*/) {
  if (toWrite != nullptr) m_Text.append(reinterpret_cast<const char*>(toWrite), count);
}

namespace oSKAcommon {

// ---------------------------------------------------------------------------
// ConfigAdapter

struct ConfigAdapter::Impl {
  DOM_Document document;  // null while no file is loaded
  XmlParseError lastError;

  // The first sub-group of each name among a group's children, keyed by the
  // narrow name, which is what SegmentMatcher compares a segment with.
  using ChildIndex = std::unordered_map<std::string, DOMElement*>;
  // The indexes of the groups that names with "/" have led through, each
  // built once per loaded file; dropped with the document.
  std::unordered_map<const DOMElement*, ChildIndex> indexes;

  // The group element at `path`, or null.
  DOMElement* findGroup(const std::string& path) const;

  const ChildIndex& indexOf(const DOMElement* group);
  // Lists the sub-groups of `group` (with `tag`, only those of that element
  // name), each with the group that its name addresses.
  void listSubGroups(const DOMElement* group, const std::string* tag, SubGroupList& out);
  // The group that `group`'s path + "/" + `name` addresses; `children` is
  // the index of `group`.
  DOMElement* resolve(DOMElement* group, const ChildIndex& children, const std::string& name);
};

const ConfigAdapter::Impl::ChildIndex& ConfigAdapter::Impl::indexOf(const DOMElement* group) {
  auto found = indexes.find(group);
  if (found != indexes.end()) return found->second;
  ChildIndex& index = indexes[group];
  for (DOMNode* child = group->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    DOMElement* element = AsElement(child);
    if (element == nullptr || IsParam(element)) continue;
    index.emplace(NarrowXmlText(GroupName(element)), element);
  }
  return index;
}

DOMElement* ConfigAdapter::Impl::resolve(DOMElement* group, const ChildIndex& children,
                                         const std::string& name) {
  const ChildIndex* index = &children;
  DOMElement* current = group;
  std::string segment;
  // Split at "/", empty segments ignored, as a path is; no segment at all
  // leaves the group itself.
  for (std::size_t start = 0; start < name.size();) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (end > start) {
      if (index == nullptr) index = &indexOf(current);
      segment.assign(name, start, end - start);
      auto found = index->find(segment);
      if (found == index->end()) return nullptr;
      current = found->second;
      index = nullptr;
    }
    start = end + 1;
  }
  return current;
}

void ConfigAdapter::Impl::listSubGroups(const DOMElement* group, const std::string* tag,
                                        SubGroupList& out) {
  struct Child {
    std::string name;
    DOMElement* element;
  };
  std::vector<Child> selected;
  ChildIndex children;
  const std::unique_ptr<SegmentMatcher> tagMatcher(tag != nullptr ? new SegmentMatcher(*tag)
                                                                  : nullptr);
  std::string name;
  for (DOMNode* child = group->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    DOMElement* element = AsElement(child);
    if (element == nullptr || IsParam(element)) continue;
    name = NarrowXmlText(GroupName(element));
    children.emplace(name, element);
    // An empty tag selects nothing: no element name is empty.
    if (tag == nullptr || (!tag->empty() && tagMatcher->matches(element->getTagName()))) {
      selected.push_back({name, element});
    }
  }
  out.reserve(out.size() + selected.size());
  for (Child& child : selected) {
    // A name without "/" addresses the first sibling of that name, at once.
    DOMElement* addressed = nullptr;
    if (!child.name.empty() && child.name.find('/') == std::string::npos) {
      auto found = children.find(child.name);
      addressed = found != children.end() ? found->second : nullptr;
    } else {
      addressed = resolve(const_cast<DOMElement*>(group), children, child.name);
    }
    out.push_back({std::move(child.name), ConfigGroup(addressed)});
  }
}

DOMElement* ConfigAdapter::Impl::findGroup(const std::string& path) const {
  if (document.isNull()) return nullptr;
  DOMElement* group = document.get()->getDocumentElement();
  if (group == nullptr) return nullptr;
  StringList segments;
  oSKACommonUtils::split(path, "/", segments);
  if (segments.empty()) return nullptr;

  // The root's own name may begin with "/", which a path cannot express.
  std::string rootName = NarrowXmlText(GroupName(group));
  rootName.erase(0, rootName.find_first_not_of('/'));
  if (rootName != segments[0]) return nullptr;

  for (std::size_t i = 1; i < segments.size(); ++i) {
    const SegmentMatcher matcher(segments[i]);
    DOMElement* next = nullptr;
    for (DOMNode* child = group->getFirstChild(); child != nullptr && next == nullptr;
         child = child->getNextSibling()) {
      DOMElement* element = AsElement(child);
      if (element != nullptr && !IsParam(element) && matcher.matches(GroupName(element))) {
        next = element;
      }
    }
    if (next == nullptr) return nullptr;
    group = next;
  }
  return group;
}

ConfigAdapter::ConfigAdapter() : m_pImpl(new Impl) {}

ConfigAdapter::~ConfigAdapter() { delete m_pImpl; }

void ConfigAdapter::copyFrom(const ConfigAdapter& other) {
  if (this == &other) return;
  m_pImpl->indexes.clear();
  m_pImpl->document = other.m_pImpl->document;
  m_pImpl->lastError = other.m_pImpl->lastError;
}

int ConfigAdapter::init(const std::string& path) {
  // Whatever happens below, the earlier file is no longer addressed.
  m_pImpl->indexes.clear();
  m_pImpl->document = DOM_Document();
  m_pImpl->lastError = XmlParseError();
  if (path.empty()) return 1;
  XmlReadSettings settings;
  // Entity expansions become plain text, so a parameter's text content
  // reads as its author sees it.
  settings.entityReferenceNodes = false;
  DOM_Document document = ReadXmlFile(path, settings, m_pImpl->lastError);
  if (document.isNull()) return 4;
  m_pImpl->document = std::move(document);
  return 0;
}

int ConfigAdapter::getRootGroup(std::string& rootName, std::string& rootDesc,
                                ParamPairList& params) {
  rootName.clear();
  rootDesc.clear();
  params.clear();
  if (m_pImpl->document.isNull()) return 1;
  const DOMElement* root = m_pImpl->document.get()->getDocumentElement();
  if (root == nullptr) return 1;
  rootName = NarrowXmlText(GroupName(root));
  return 0;
}

// The path-based queries resolve the path once and answer as the group
// queries do.
namespace {

void AppendNames(SubGroupList& found, StringList& groups) {
  groups.reserve(groups.size() + found.size());
  for (ConfigSubGroup& group : found) groups.push_back(std::move(group.name));
}

}  // namespace

int ConfigAdapter::getSysParamGroupsByTag(const std::string& path, const std::string& tag,
                                          StringList& groups) {
  SubGroupList found;
  const int result = getSysParamGroupsByTag(findGroup(path), tag, found);
  if (result == 0) AppendNames(found, groups);
  return result;
}

int ConfigAdapter::getSysParamGroups(const std::string& path, StringList& groups) {
  SubGroupList found;
  const int result = getSysParamGroups(findGroup(path), found);
  if (result == 0) AppendNames(found, groups);
  return result;
}

int ConfigAdapter::getAllSysParam(const std::string& path, ParamPairList& params) {
  return getAllSysParam(findGroup(path), params);
}

ConfigGroup ConfigAdapter::findGroup(const std::string& path) const {
  return ConfigGroup(m_pImpl->findGroup(path));
}

int ConfigAdapter::getSysParamGroupsByTag(const ConfigGroup& group, const std::string& tag,
                                          SubGroupList& groups) {
  if (group.isNull()) return 1;
  SubGroupList found;
  m_pImpl->listSubGroups(group.element_, &tag, found);
  groups.insert(groups.end(), std::make_move_iterator(found.begin()),
                std::make_move_iterator(found.end()));
  return 0;
}

int ConfigAdapter::getSysParamGroups(const ConfigGroup& group, SubGroupList& groups) {
  if (group.isNull()) return 1;
  SubGroupList found;
  m_pImpl->listSubGroups(group.element_, nullptr, found);
  groups.insert(groups.end(), std::make_move_iterator(found.begin()),
                std::make_move_iterator(found.end()));
  return 0;
}

int ConfigAdapter::getAllSysParam(const ConfigGroup& group, ParamPairList& params) {
  if (group.isNull()) return 1;
  ParamPairList found;
  for (DOMNode* child = group.element_->getFirstChild(); child != nullptr;
       child = child->getNextSibling()) {
    const DOMElement* element = AsElement(child);
    if (element == nullptr || !IsParam(element)) continue;
    found.push_back(PARAMPAIR{NarrowXmlText(AttributeOf(element, kNameAttr)), ParamValue(element)});
  }
  params.insert(params.end(), std::make_move_iterator(found.begin()),
                std::make_move_iterator(found.end()));
  return 0;
}

const XmlParseError& ConfigAdapter::lastError() const { return m_pImpl->lastError; }

}  // namespace oSKAcommon
