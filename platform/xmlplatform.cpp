// Reading an XML file: one-time Xerces-C initialisation, the bounded DOM
// parser, the descriptor input and the DOM text helpers.
#include "platform/xmlplatform.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/framework/XMLElementDecl.hpp>
#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/RuntimeException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLURL.hpp>

#include "platform/ConfigErrorHandler.h"
#include "platform/oskaos.h"

namespace oSKAcommon {

namespace {

using xercesc::XMLPlatformUtils;
using xercesc::XMLString;

// ---------------------------------------------------------------------------
// One-time initialisation.

// Guards the one call of XMLPlatformUtils::Initialize. g_initialized is
// also read without the mutex on the fast path.
std::mutex g_initMutex;
std::atomic<bool> g_initialized{false};

// ---------------------------------------------------------------------------
// The parse's memory budget.

// A parse may use 256 MiB plus 64 bytes per byte it has read, and never more
// than 1 GiB. A DOM needs a few times its file's size (text held as UTF-16,
// node records, the scanner's buffers; about ten times for a message file),
// so the budget stays above any real file of up to about 100 MB while a small
// file that expands one large entity many times is stopped after a few
// hundred megabytes. Counting what is read, rather than the size the file
// claims, keeps a sparse file from raising the budget.
constexpr std::uint64_t kBaseBudget = 256ull << 20;
constexpr std::uint64_t kBudgetPerByteRead = 64;
constexpr std::uint64_t kBudgetCeiling = 1ull << 30;

// Entity references a parse may expand; real files use a handful.
constexpr XMLSize_t kEntityExpansionLimit = 100000;

std::uint64_t BudgetFor(std::uint64_t bytesRead) {
  if (bytesRead >= (kBudgetCeiling - kBaseBudget) / kBudgetPerByteRead) return kBudgetCeiling;
  return kBaseBudget + kBudgetPerByteRead * bytesRead;
}

// Counts the bytes a parser and its document hold and throws Xerces-C's
// OutOfMemoryException, which the parser passes on, when a parse would go
// past its budget, which grows with the bytes its inputs report read. The
// budget is lifted once the document is adopted, so that reading a loaded
// document never fails on it.
//
// Every block is kept on a list, and the manager frees whatever is still
// allocated when it goes: by then the parser and the document that used it
// are gone, so anything left is memory Xerces-C forgot to give back (it
// loses a few hundred bytes on every external DTD and on some failed
// parses).
class BudgetedMemoryManager : public xercesc::MemoryManager {
 public:
  BudgetedMemoryManager() { blocks_.prev = blocks_.next = &blocks_; }

  ~BudgetedMemoryManager() override {
    Block* block = blocks_.next;
    while (block != &blocks_) {
      Block* next = block->next;
      ::operator delete(block);
      block = next;
    }
  }

  BudgetedMemoryManager(const BudgetedMemoryManager&) = delete;
  BudgetedMemoryManager& operator=(const BudgetedMemoryManager&) = delete;

  xercesc::MemoryManager* getExceptionMemoryManager() override {
    return XMLPlatformUtils::fgMemoryManager;
  }

  void* allocate(XMLSize_t size) override {
    if (size > std::numeric_limits<std::uint64_t>::max() - kHeader) {
      throw xercesc::OutOfMemoryException();
    }
    const std::uint64_t total = static_cast<std::uint64_t>(size) + kHeader;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t budget = lifted_ ? std::numeric_limits<std::uint64_t>::max()
                                         : BudgetFor(bytesRead_) + (graceGiven_ ? kGrace : 0);
    if (total > budget || used_ > budget - total) {
      // The parser frees and resets its state on the way out and may need a
      // little memory to do so; the first refusal grants that once, so the
      // total stays bounded.
      graceGiven_ = true;
      throw xercesc::OutOfMemoryException();
    }
    void* memory = ::operator new(static_cast<std::size_t>(total), std::nothrow);
    if (memory == nullptr) throw xercesc::OutOfMemoryException();
    Block* block = static_cast<Block*>(memory);
    block->size = total;
    block->prev = &blocks_;
    block->next = blocks_.next;
    blocks_.next->prev = block;
    blocks_.next = block;
    used_ += total;
    return static_cast<char*>(memory) + kHeader;
  }

  void deallocate(void* p) override {
    if (p == nullptr) return;
    Block* block = reinterpret_cast<Block*>(static_cast<char*>(p) - kHeader);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      block->prev->next = block->next;
      block->next->prev = block->prev;
      used_ -= block->size;
    }
    ::operator delete(block);
  }

  // Called by the inputs for every block they read.
  void countRead(std::uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    bytesRead_ += bytes;
  }

  void liftBudget() {
    std::lock_guard<std::mutex> lock(mutex_);
    lifted_ = true;
  }

 private:
  struct Block {
    Block* prev;
    Block* next;
    std::uint64_t size;  // header included
  };

  // The header in front of each block, keeping the caller's part maximally
  // aligned.
  static constexpr std::size_t kHeader = (sizeof(Block) + alignof(std::max_align_t) - 1) /
                                         alignof(std::max_align_t) * alignof(std::max_align_t);
  static constexpr std::uint64_t kGrace = 16ull << 20;

  // mutex_ guards everything below. A parser and its document are used by
  // one thread at a time, so it is never contended; it keeps the list sound
  // should a document's last handle be dropped on another thread.
  std::mutex mutex_;
  std::uint64_t bytesRead_ = 0;
  std::uint64_t used_ = 0;
  bool graceGiven_ = false;
  bool lifted_ = false;
  Block blocks_;  // list head
};

// ---------------------------------------------------------------------------
// Input from a descriptor.

// Reads an opened file, telling the budget of every block read.
class DescriptorStream : public xercesc::BinInputStream {
 public:
  DescriptorStream(int fd, BudgetedMemoryManager* budget) : fd_(fd), budget_(budget) {}
  ~DescriptorStream() override { ::close(fd_); }
  DescriptorStream(const DescriptorStream&) = delete;
  DescriptorStream& operator=(const DescriptorStream&) = delete;

  XMLFilePos curPos() const override { return position_; }

  XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override {
    ssize_t n;
    do {
      n = ::read(fd_, toFill, maxToRead);
    } while (n < 0 && errno == EINTR);
    // A read error ends the input; the parse then fails on what is missing.
    if (n <= 0) return 0;
    position_ += static_cast<XMLFilePos>(n);
    if (budget_ != nullptr) budget_->countRead(static_cast<std::uint64_t>(n));
    return static_cast<XMLSize_t>(n);
  }

  const XMLCh* getContentType() const override { return nullptr; }

 private:
  int fd_;
  BudgetedMemoryManager* budget_;
  XMLFilePos position_ = 0;
};

// An input source over a descriptor it owns until the parser makes its one
// stream of it.
class DescriptorInputSource : public xercesc::InputSource {
 public:
  DescriptorInputSource(int fd, const XMLCh* systemId, BudgetedMemoryManager* budget)
      : xercesc::InputSource(systemId), fd_(fd), budget_(budget) {}
  ~DescriptorInputSource() override {
    if (fd_ >= 0) ::close(fd_);
  }
  DescriptorInputSource(const DescriptorInputSource&) = delete;
  DescriptorInputSource& operator=(const DescriptorInputSource&) = delete;

  xercesc::BinInputStream* makeStream() const override {
    if (fd_ < 0) return nullptr;
    auto* stream = new DescriptorStream(fd_, budget_);
    fd_ = -1;
    return stream;
  }

 private:
  mutable int fd_;
  BudgetedMemoryManager* budget_;
};

// The system id of a file, as the parser shows it and hands it back as the
// base of the references made in the file: the path transcoded, or, when it
// does not transcode and back unchanged, its bytes widened one by one. The
// file is never opened by this name.
std::u16string SystemIdFor(const std::string& path) {
  std::u16string wide;
  XMLCh* transcoded = XMLString::transcode(path.c_str());
  if (transcoded != nullptr) {
    wide = transcoded;
    XMLString::release(&transcoded);
    if (NarrowXmlText(wide.c_str()) == path) return wide;
  }
  wide.clear();
  for (char c : path) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return wide;
}

// ---------------------------------------------------------------------------
// Local-only entity resolution.

// Length of the URI scheme at the start of `ref` ("file" for "file:/x"),
// 0 when `ref` has none.
std::size_t SchemeLength(const std::string& ref) {
  if (ref.empty() || !std::isalpha(static_cast<unsigned char>(ref[0]))) return 0;
  for (std::size_t i = 1; i < ref.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(ref[i]);
    if (c == ':') return i;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

bool IEquals(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local path of a "file:" URL; false when it names another host.
bool FileUrlToPath(const std::string& url, std::string& path) {
  std::string rest = url.substr(5);  // after "file:"
  if (rest.compare(0, 2, "//") == 0) {
    const std::size_t slash = rest.find('/', 2);
    const std::string host =
        rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (!host.empty() && !IEquals(host, "localhost")) return false;
    rest = slash == std::string::npos ? std::string("/") : rest.substr(slash);
  }
  const std::size_t end = rest.find_first_of("?#");
  if (end != std::string::npos) rest.resize(end);
  path.clear();
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
        HexValue(rest[i + 2]) >= 0) {
      path.push_back(static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2])));
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  return !path.empty();
}

// The local path of `base`, the system id of the referencing entity as the
// parser gives it (a file path or a "file:" URL); false when it is none.
bool BasePathOf(const std::string& base, std::string& basePath) {
  basePath.clear();
  if (base.empty()) return true;
  const std::size_t scheme = SchemeLength(base);
  if (scheme > 0) {
    return IEquals(base.substr(0, scheme), "file") && FileUrlToPath(base, basePath);
  }
  if (base.compare(0, 2, "//") == 0) return false;
  basePath = base;
  return true;
}

// The local file that `systemId`, referenced from the file at `basePath`,
// names; false when it names anything but a local file (another scheme, a
// host).
bool LocalPathFor(const std::string& systemId, const std::string& basePath, std::string& path) {
  if (systemId.empty()) return false;
  if (systemId.compare(0, 2, "//") == 0) return false;  // network-path reference
  const std::size_t scheme = SchemeLength(systemId);
  if (scheme > 0) {
    if (!IEquals(systemId.substr(0, scheme), "file")) return false;
    return FileUrlToPath(systemId, path);
  }
  if (systemId[0] == '/') {
    path = systemId;
    return true;
  }
  const std::size_t slash = basePath.rfind('/');
  path = slash == std::string::npos ? systemId : basePath.substr(0, slash + 1) + systemId;
  return true;
}

// Reads external DTDs, entities and schemas from local regular files only,
// opened as the document was. Any other address, or a file that cannot be
// opened so, is reported as an error to the parser's error handler and
// refused by throwing, which ends the parse; nothing is ever fetched over a
// network.
class LocalEntityResolver : public xercesc::XMLEntityResolver {
 public:
  void setParser(xercesc::XercesDOMParser* parser, BudgetedMemoryManager* budget) {
    parser_ = parser;
    budget_ = budget;
  }

  // The file read under `systemId`, so that references made in it resolve
  // against its own bytes, whatever they transcode to.
  void remember(const std::u16string& systemId, const std::string& path) {
    paths_[systemId] = path;
  }

  xercesc::InputSource* resolveEntity(xercesc::XMLResourceIdentifier* id) override {
    const XMLCh* systemId = id != nullptr ? id->getSystemId() : nullptr;
    const XMLCh* base = id != nullptr ? id->getBaseURI() : nullptr;
    std::string basePath;
    const auto known = base != nullptr ? paths_.find(base) : paths_.end();
    std::string path;
    if (known != paths_.end()) {
      basePath = known->second;
    } else if (!BasePathOf(NarrowXmlText(base), basePath)) {
      refuse(id, systemId, "non-local entity");
    }
    if (!LocalPathFor(NarrowXmlText(systemId), basePath, path)) {
      refuse(id, systemId, "non-local entity");
    }
    // A device or a pipe would block the parse (and the lock its caller
    // holds) or feed it without end; only regular files are read.
    const int fd = OSKA_OS::openRegularFile(path);
    if (fd < 0) {
      const int error = errno;
      refuse(id, systemId,
             error == EINVAL || error == EISDIR ? "entity that is not a regular file"
                                                : "entity that cannot be opened");
    }
    const std::u16string wideId = SystemIdFor(path);
    remember(wideId, path);
    return new DescriptorInputSource(fd, wideId.c_str(), budget_);
  }

 private:
  [[noreturn]] void refuse(xercesc::XMLResourceIdentifier* id, const XMLCh* systemId,
                           const char* what) {
    static const XMLCh kEmpty[] = {0};
    const XMLCh* shown = systemId != nullptr ? systemId : kEmpty;
    // Reported here as well as thrown, so that the parse counts as failed
    // even where the scanner downgrades a failed load (a schema) to a warning.
    xercesc::ErrorHandler* handler = parser_ != nullptr ? parser_->getErrorHandler() : nullptr;
    if (handler != nullptr) {
      const std::string text =
          std::string("refused to read the ") + what + " '" + NarrowXmlText(shown) + "'";
      XMLCh* message = XMLString::transcode(text.c_str());
      const xercesc::Locator* locator = id != nullptr ? id->getLocator() : nullptr;
      try {
        if (locator != nullptr) {
          handler->error(xercesc::SAXParseException(message, *locator));
        } else {
          handler->error(xercesc::SAXParseException(message, nullptr, shown, 0, 0));
        }
      } catch (...) {
        XMLString::release(&message);
        throw;
      }
      XMLString::release(&message);
    }
    throw xercesc::MalformedURLException(__FILE__, __LINE__,
                                         xercesc::XMLExcepts::URL_UnsupportedProto1, shown);
  }

  xercesc::XercesDOMParser* parser_ = nullptr;
  BudgetedMemoryManager* budget_ = nullptr;
  std::map<std::u16string, std::string> paths_;
};

// ---------------------------------------------------------------------------
// Nesting depth.

// Elements a document may nest; real files nest a few dozen. Deeper
// documents would overflow the stack of recursive walks (Xerces-C's own text
// and release code among them), so the parse fails instead.
constexpr unsigned kMaxElementDepth = 10000;

// A DOM parser that fails the parse, through the error handler like any
// other error, when elements nest deeper than kMaxElementDepth.
class DepthLimitedDOMParser : public xercesc::XercesDOMParser {
 public:
  explicit DepthLimitedDOMParser(xercesc::MemoryManager* memory)
      : xercesc::XercesDOMParser(nullptr, memory) {}

  void startDocument() override {
    depth_ = 0;
    xercesc::XercesDOMParser::startDocument();
  }

  void startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                    const XMLCh* const elemPrefix,
                    const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                    const XMLSize_t attrCount, const bool isEmpty, const bool isRoot) override {
    // An empty element gets no endElement.
    if (!isEmpty && ++depth_ > kMaxElementDepth) refuse();
    xercesc::XercesDOMParser::startElement(elemDecl, urlId, elemPrefix, attrList, attrCount,
                                           isEmpty, isRoot);
  }

  void endElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                  const bool isRoot, const XMLCh* const elemPrefix) override {
    if (depth_ > 0) --depth_;
    xercesc::XercesDOMParser::endElement(elemDecl, urlId, isRoot, elemPrefix);
  }

 private:
  // Reports the error to the handler (so the parse counts as failed with
  // this text), then throws an XMLException, which makes the scanner stop
  // the parse and clean up.
  [[noreturn]] void refuse() {
    xercesc::ErrorHandler* handler = getErrorHandler();
    if (handler != nullptr) {
      const std::string text =
          "elements nested deeper than " + std::to_string(kMaxElementDepth) + " levels";
      XMLCh* message = XMLString::transcode(text.c_str());
      const xercesc::Locator* locator = getScanner()->getLocator();
      try {
        if (locator != nullptr) {
          handler->error(xercesc::SAXParseException(message, *locator));
        } else {
          handler->error(xercesc::SAXParseException(message, nullptr, nullptr, 0, 0));
        }
      } catch (...) {
        XMLString::release(&message);
        throw;
      }
      XMLString::release(&message);
    }
    throw xercesc::RuntimeException(__FILE__, __LINE__, xercesc::XMLExcepts::Gen_UnexpectedEOF);
  }

  unsigned depth_ = 0;
};

}  // namespace

bool XmlPlatformInitialize() {
  if (g_initialized.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> lock(g_initMutex);
  if (g_initialized.load(std::memory_order_relaxed)) return true;
  try {
    XMLPlatformUtils::Initialize();
  } catch (const xercesc::XMLException&) {
    return false;  // a later call tries again
  }
  // Never terminated: a Terminate that reaches zero would break every
  // document still alive.
  g_initialized.store(true, std::memory_order_release);
  return true;
}

struct GuardedDOMParser::Impl {
  Impl() : memory(std::make_shared<BudgetedMemoryManager>()) {
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    parser.reset(new DepthLimitedDOMParser(memory.get()));
    parser->setSecurityManager(&security);
    parser->setXMLEntityResolver(&resolver);
    parser->setDisableDefaultEntityResolution(true);
    resolver.setParser(parser.get(), memory.get());
  }

  // Declared before the parser so that they outlive it; the documents the
  // parser hands out keep `memory` alive on their own.
  std::shared_ptr<BudgetedMemoryManager> memory;
  xercesc::SecurityManager security;
  LocalEntityResolver resolver;
  std::unique_ptr<xercesc::XercesDOMParser> parser;
};

GuardedDOMParser::GuardedDOMParser() : impl_(new Impl) {}

GuardedDOMParser::~GuardedDOMParser() = default;

xercesc::XercesDOMParser& GuardedDOMParser::parser() { return *impl_->parser; }

DOM_Document GuardedDOMParser::adoptDocument() {
  xercesc::DOMDocument* document = impl_->parser->adoptDocument();
  if (document == nullptr) return DOM_Document();
  impl_->memory->liftBudget();
  return DOM_Document(document, impl_->memory);
}

namespace {

xercesc::XercesDOMParser::ValSchemes SchemeOf(XmlReadSettings::Validation validation) {
  switch (validation) {
    case XmlReadSettings::kValidateNever:
      return xercesc::XercesDOMParser::Val_Never;
    case XmlReadSettings::kValidateAlways:
      return xercesc::XercesDOMParser::Val_Always;
    case XmlReadSettings::kValidateAuto:
      break;
  }
  return xercesc::XercesDOMParser::Val_Auto;
}

DOM_Document Failed(XmlParseError& error, std::string message) {
  error.present = true;
  error.line = 0;
  error.column = 0;
  error.message = std::move(message);
  return DOM_Document();
}

// Closes a descriptor on every way out until it is handed on.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

}  // namespace

DOM_Document ReadXmlFile(const std::string& path, const XmlReadSettings& settings,
                         XmlParseError& error) {
  error = XmlParseError();
  if (!XmlPlatformInitialize()) return Failed(error, "the XML library cannot be initialised");
  if (path.empty()) return Failed(error, "cannot open the file: the path is empty");
  Descriptor file{OSKA_OS::openRegularFile(path)};
  if (file.fd < 0) {
    const int cause = errno;
    if (cause == EISDIR || cause == EINVAL) return Failed(error, "not a regular file");
    return Failed(error, std::string("cannot open the file: ") + std::strerror(cause));
  }

  try {
    // The handler outlives the parser that points to it.
    ConfigErrorHandler handler;
    GuardedDOMParser guarded;
    xercesc::XercesDOMParser& parser = guarded.parser();
    parser.setValidationScheme(SchemeOf(settings.validation));
    parser.setDoNamespaces(settings.namespaces);
    parser.setDoSchema(settings.schema);
    parser.setErrorHandler(&handler);
    parser.setCreateEntityReferenceNodes(settings.entityReferenceNodes);

    const std::u16string systemId = SystemIdFor(path);
    guarded.impl_->resolver.remember(systemId, path);
    std::string failure;
    try {
      DescriptorInputSource source(file.release(), systemId.c_str(), guarded.impl_->memory.get());
      parser.parse(source);
    } catch (const xercesc::XMLException& e) {
      failure = NarrowXmlText(e.getMessage());
    } catch (const xercesc::OutOfMemoryException& e) {
      failure = NarrowXmlText(e.getMessage());
    } catch (const xercesc::DOMException& e) {
      failure = NarrowXmlText(e.getMessage());
    } catch (const xercesc::SAXException& e) {
      failure = NarrowXmlText(e.getMessage());
    }

    if (handler.firstError().present) {
      error = handler.firstError();
      return DOM_Document();
    }
    if (!failure.empty() || parser.getErrorCount() != 0) {
      return Failed(error, failure.empty() ? "the parser reported errors" : failure);
    }
    DOM_Document document = guarded.adoptDocument();
    if (document.isNull() || document.get()->getDocumentElement() == nullptr) {
      return Failed(error, "no document");
    }
    return document;
  } catch (const xercesc::OutOfMemoryException&) {
    // Setting up or tearing down the parser ran out of memory.
    return Failed(error, "out of memory");
  }
}

std::string NarrowXmlText(const XMLCh* text) {
  if (text == nullptr) return std::string();
  char* narrow = XMLString::transcode(text);
  if (narrow == nullptr) return std::string();
  std::string result(narrow);
  XMLString::release(&narrow);
  return result;
}

bool XmlCodePageKeepsAscii() {
  static const bool keeps = [] {
    XMLCh wide[128];
    char expected[128];
    for (int c = 1; c < 128; ++c) {
      wide[c - 1] = static_cast<XMLCh>(c);
      expected[c - 1] = static_cast<char>(c);
    }
    wide[127] = 0;
    expected[127] = '\0';
    try {
      return NarrowXmlText(wide) == expected;
    } catch (...) {
      return false;
    }
  }();
  return keeps;
}

bool XmlTextEquals(const XMLCh* text, const char* narrow) {
  if (text == nullptr) return *narrow == '\0';
  if (XmlCodePageKeepsAscii()) {
    // An ASCII character that differs decides the answer: no text that
    // continues from here transcodes to `narrow`.
    const unsigned char* expected = reinterpret_cast<const unsigned char*>(narrow);
    const XMLCh* c = text;
    while (*c != 0 && *c < 0x80 && *c == *expected) {
      ++c;
      ++expected;
    }
    if (*c == 0) return *expected == '\0';
    if (*c < 0x80) return false;
  }
  return NarrowXmlText(text) == narrow;
}

}  // namespace oSKAcommon
