// The platform's XML configuration library: the document handle, the
// tag-path locator XMLTagsUtil and the configuration reader ConfigAdapter.
//
// Documents: DOM_Document is a reference-counted handle on one parsed
// Xerces-C document. Copies share the document, which is released when the
// last handle goes; copying and destroying handles is safe from several
// threads at once, using one document from several threads is not.
//
// Tag paths (XMLTagsUtil): split at "/", empty segments ignored. The first
// segment designates the document's root element, whatever its name. Each
// further segment moves to the first child element of the current element
// whose `name` attribute equals the segment; when no child element carries
// that `name`, to the first child element whose element name equals it.
//
// Configuration files (ConfigAdapter): the root element is the root group,
// named by its `name` attribute, else by its element name. A group's
// parameters are its child elements named exactly `param` that carry a
// `name` attribute; the value is the `value` attribute when present, else
// the element's text content exactly as written. A group's sub-groups are
// all its other child elements, each named by its `name` attribute, else by
// its element name; getSysParamGroupsByTag selects sub-groups by element
// name. Group paths are "/"-separated; leading, trailing and empty segments
// are ignored; the first segment names the root group (a leading "/" in the
// root's own name is ignored when matching), the others name sub-groups.
//
// ConfigAdapter parses with validation only when the document names a
// grammar (a DTD or an XML Schema location), namespaces on, and entity
// references expanded in place, so a parameter's text content reads with its
// entities replaced. External DTDs and entities are read from local files
// only; files are bounded in entity expansions and in memory
// (platform/xmlplatform.h). Names and values are transcoded to the local code
// page.
//
// Every int result is 0 for success and non-zero for failure. A failed query
// leaves its list unchanged. Each object is used by one thread at a time;
// distinct objects may be used concurrently.
#ifndef COMMON_CLIENT_PLATFORM_XMLUTIL_H_
#define COMMON_CLIENT_PLATFORM_XMLUTIL_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "platform/export.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace oSKAcommon {

// Reference-counted handle on a parsed document (null when default-made).
class OSKA_PLATFORM_API DOM_Document {
 public:
  DOM_Document() = default;

  // Adopts `document`: it is released when the last handle goes, and
  // `keepAlive` (for example the memory manager the document was built
  // with) is dropped after it.
  explicit DOM_Document(xercesc::DOMDocument* document, std::shared_ptr<void> keepAlive = nullptr);

  xercesc::DOMDocument* get() const { return document_.get(); }
  bool isNull() const { return document_ == nullptr; }

 private:
  std::shared_ptr<xercesc::DOMDocument> document_;
};

// A node of a document. It does not keep the document alive: whoever holds
// it also holds a DOM_Document of the same document.
using DOM_Node = xercesc::DOMNode*;

// One parameter of a configuration group.
struct PARAMPAIR {
  std::string name;
  std::string value;
};

using ParamPairList = std::vector<PARAMPAIR>;
using StringList = std::vector<std::string>;

// Finds the node of a document that a tag path designates.
class XMLTagsUtil {
 public:
  COMMON_CLIENT_API XMLTagsUtil();
  OSKA_PLATFORM_API explicit XMLTagsUtil(std::string tagPath);
  COMMON_CLIENT_API XMLTagsUtil(const XMLTagsUtil& other);
  COMMON_CLIENT_API XMLTagsUtil& operator=(const XMLTagsUtil& other);
  COMMON_CLIENT_API ~XMLTagsUtil();

  // 0 when the path leads to a node of `document`; then getNode() gives it.
  // Non-zero for a null document, an empty path or a segment not found.
  OSKA_PLATFORM_API int validatePath(const DOM_Document& document);

  // The node found by the last validatePath() when it answered 0; null
  // before any validatePath() and after one that failed. The node belongs to
  // the document passed to validatePath().
  OSKA_PLATFORM_API DOM_Node getNode() const;

 private:
  StringList m_TagList;  // the path's non-empty segments
  long m_Depth;          // segments matched by the last validatePath()
  long m_Status;         // result of the last validatePath(); -1 before
  DOM_Node m_Node;
};

// First error that a parse reported, for callers that want to show it.
struct XmlParseError {
  bool present = false;
  unsigned long line = 0;
  unsigned long column = 0;
  std::string message;
};

// A group of the file a ConfigAdapter has loaded, handed out so that a walk
// goes from a group to its sub-groups through the nodes in hand instead of
// resolving every path from the root again. Valid until that adapter's next
// init() or its destruction. Null when default-made or when no group
// answers.
class ConfigGroup {
 public:
  ConfigGroup() = default;
  bool isNull() const { return element_ == nullptr; }
  bool operator==(const ConfigGroup& other) const { return element_ == other.element_; }
  bool operator!=(const ConfigGroup& other) const { return element_ != other.element_; }
  // For hashed sets of groups.
  struct Hash {
    std::size_t operator()(const ConfigGroup& group) const {
      return std::hash<const void*>()(group.element_);
    }
  };

 private:
  friend class ConfigAdapter;
  explicit ConfigGroup(const xercesc::DOMElement* element) : element_(element) {}
  const xercesc::DOMElement* element_ = nullptr;
};

// A sub-group as its parent lists it: the name, and the group that the
// parent's path + "/" + name addresses, exactly as the path-based queries
// resolve it. That is the sub-group itself, unless an earlier sibling has
// the same name (then the first of them), the name holds a "/" (then the
// group further down that the segments lead to, or null) or the name has
// no segment at all (then the parent itself).
struct ConfigSubGroup {
  std::string name;
  ConfigGroup group;
};

using SubGroupList = std::vector<ConfigSubGroup>;

// Reads a configuration file as a tree of groups holding parameters.
class ConfigAdapter {
 public:
  OSKA_PLATFORM_API ConfigAdapter();
  OSKA_PLATFORM_API ~ConfigAdapter();
  ConfigAdapter(const ConfigAdapter&) = delete;
  // Makes this adapter address the same parsed file as `other`.
  COMMON_CLIENT_API ConfigAdapter& operator=(const ConfigAdapter& other);

  // Parses the file at `path` (always a local file, never a URL); the
  // queries below then address it. A file that is missing, not well-formed,
  // invalid against the grammar it names, or past the parser's bounds fails
  // and leaves no file loaded (the earlier one is dropped as well).
  OSKA_PLATFORM_API int init(const std::string& path);

  // The root group's name into `rootName`; `rootDesc` and `params` are
  // cleared and otherwise left alone. On failure (no file loaded) all three
  // are left empty.
  OSKA_PLATFORM_API int getRootGroup(std::string& rootName, std::string& rootDesc,
                                     ParamPairList& params);

  // Appends the names of the sub-groups of the group at `path` whose
  // element name is `tag`, in document order.
  OSKA_PLATFORM_API int getSysParamGroupsByTag(const std::string& path, const std::string& tag,
                                               StringList& groups);

  // Appends the names of all direct sub-groups of the group at `path`.
  OSKA_PLATFORM_API int getSysParamGroups(const std::string& path, StringList& groups);

  // Appends the parameters of the group at `path`, in document order.
  OSKA_PLATFORM_API int getAllSysParam(const std::string& path, ParamPairList& params);

  // The same queries on a group in hand. findGroup() resolves `path` as the
  // queries above do (null when it addresses nothing); the others answer
  // non-zero for a null group. The listings cost time linear in the group's
  // children (and in the segments of names with "/"), whatever the file's
  // size.
  OSKA_PLATFORM_API ConfigGroup findGroup(const std::string& path) const;
  OSKA_PLATFORM_API int getSysParamGroupsByTag(const ConfigGroup& group, const std::string& tag,
                                               SubGroupList& groups);
  OSKA_PLATFORM_API int getSysParamGroups(const ConfigGroup& group, SubGroupList& groups);
  OSKA_PLATFORM_API int getAllSysParam(const ConfigGroup& group, ParamPairList& params);

  // The first parse error of the last init(), if it had one: line and
  // column (0 when unknown, as for a file that cannot be opened) and the
  // parser's message. Not present after a successful init() or an empty
  // path.
  OSKA_PLATFORM_API const XmlParseError& lastError() const;

 private:
  OSKA_PLATFORM_API void copyFrom(const ConfigAdapter& other);

  struct Impl;
  Impl* m_pImpl;
};

}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_PLATFORM_XMLUTIL_H_
