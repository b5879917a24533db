// Message lookup of a random existing name in a group of N messages, in all
// four forms, and a miss (the string form with a name the group lacks). Each iteration is what a
// caller does: the facade's instance(), the lookup, and freeing a returned buffer.
//   lookup/string/N  lookup/buffer/N  lookup/sget/N  lookup/wget/N
//   lookup/miss/N
// What a lookup cost when it walked the children anew through Xerces-C's
// DOM, at the least: the same search on the same file done bare, with no
// lock, no argument check, no module table and no CORBA string, the text
// transcoded only when it is not ASCII:
//   lookup/bare_walk/N  lookup/bare_walk_miss/N
// Lookups whose hit sequence spreads over every message of a module of
// 100,000 (each name once, in a pseudo-random order), in the string form,
// on the module loaded from its XML and from its compiled file, and the
// floor: one absl::flat_hash_map probe by name and the copy of the text:
//   lookup/spread_xml/N  lookup/spread_compiled/N  lookup/spread_floor/N
// The counter "allocs" is heap allocations per lookup.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <xercesc/dom/DOM.hpp>

#include "bench_support.h"
#include "catalogue/oSKAMsg.h"
#include "platform/commutil.h"
#include "platform/xmlplatform.h"

namespace {

const char kMissingName[] = "nosuchname";

oSKAcommon::oSKAMsg* Catalogue() { return oSKAcommon::oSKAMsg::instance(); }

// The corpus parsed once more, for the bare walk.
oSKAcommon::DOM_Document& BareDocument() {
  static oSKAcommon::DOM_Document document;
  return document;
}

bool ParseBare(std::string& why) {
  const std::string path = cc_bench::CataloguePath();
  oSKAcommon::XmlParseError error;
  BareDocument() = oSKAcommon::ReadXmlFile(path, oSKAcommon::XmlReadSettings(), error);
  if (BareDocument().isNull()) {
    why = "cannot parse " + path + ": " + error.message;
    return false;
  }
  return true;
}

const XMLCh kNameAttr[] = u"name";

// Whether `node` is an element whose `name` attribute reads `name`, found
// the cheapest way the DOM offers: the attribute map scanned in place and
// the value's first text node compared (the corpus has no other kind).
bool NameIs(const xercesc::DOMNode* node, const std::string& name) {
  if (node->getNodeType() != xercesc::DOMNode::ELEMENT_NODE) return false;
  const xercesc::DOMNamedNodeMap* attributes = node->getAttributes();
  const xercesc::DOMNode* attr = nullptr;
  for (XMLSize_t i = 0, n = attributes->getLength(); i < n && attr == nullptr; ++i) {
    const xercesc::DOMNode* candidate = attributes->item(i);
    if (xercesc::XMLString::equals(candidate->getNodeName(), kNameAttr)) attr = candidate;
  }
  if (attr == nullptr) return false;
  const xercesc::DOMNode* text = attr->getFirstChild();
  if (text == nullptr) return false;
  const XMLCh* c = text->getNodeValue();
  std::size_t i = 0;
  for (; i < name.size(); ++i) {
    if (c[i] != static_cast<unsigned char>(name[i])) return false;
  }
  return c[i] == 0;
}

// The group's node by its name under the root, then the message by its
// name among the group's children, its first child's text copied out.
std::string BareLookup(const std::string& group, const std::string& name) {
  const xercesc::DOMNode* node = BareDocument().get()->getDocumentElement()->getFirstChild();
  while (node != nullptr && !NameIs(node, group)) node = node->getNextSibling();
  if (node == nullptr) return name;
  for (const xercesc::DOMNode* child = node->getFirstChild(); child != nullptr;
       child = child->getNextSibling()) {
    if (!NameIs(child, name)) continue;
    const xercesc::DOMNode* first = child->getFirstChild();
    const XMLCh* value = first != nullptr ? first->getNodeValue() : nullptr;
    if (value == nullptr) return std::string();
    bool ascii = true;
    for (const XMLCh* c = value; *c != 0 && ascii; ++c) ascii = *c < 0x80;
    if (!ascii) return oSKAcommon::NarrowXmlText(value);
    std::string text;
    for (; *value != 0; ++value) text += static_cast<char>(*value);
    return text;
  }
  return name;
}

// Loads the corpus and checks every sampled name in every form, so that a
// benchmark never times a failure path by mistake.
bool CheckCatalogue(std::string& why) {
  const int rc = Catalogue()->init(cc_bench::kModule, cc_bench::CataloguePath(), false);
  if (rc != 0) {
    why = "init of " + cc_bench::CataloguePath() + " answered " + std::to_string(rc);
    return false;
  }
  for (int size : cc_bench::kLookupSizes) {
    const cc_bench::KeySet& keys = cc_bench::Keys(size);
    for (std::size_t i = 0; i < keys.names.size(); ++i) {
      const std::string& name = keys.names[i];
      const std::string expected = cc_bench::ExpectedText(name);
      const std::wstring wideExpected = oSKACommonUtils::STR2WSTR(expected);
      const std::string where = keys.tagPath + " " + name;
      if (Catalogue()->getMsg(keys.tagPath, name) != expected) {
        why = "getMsg (string) fails for " + where;
        return false;
      }
      char* text = nullptr;
      if (Catalogue()->getMsg(keys.tagPath.c_str(), name.c_str(), text) != 0 || expected != text) {
        why = "getMsg (buffer) fails for " + where;
        delete[] text;
        return false;
      }
      delete[] text;
      wchar_t* wide = nullptr;
      if (Catalogue()->sgetMsg(keys.tagPath.c_str(), name.c_str(), wide) != 0 ||
          wideExpected != wide) {
        why = "sgetMsg fails for " + where;
        delete[] wide;
        return false;
      }
      delete[] wide;
      wide = nullptr;
      if (Catalogue()->wgetMsg(keys.wideTagPath.c_str(), keys.wideNames[i].c_str(), wide) != 0 ||
          wideExpected != wide) {
        why = "wgetMsg fails for " + where;
        delete[] wide;
        return false;
      }
      delete[] wide;
    }
    if (Catalogue()->getMsg(keys.tagPath, kMissingName) != kMissingName) {
      why = "a missing name is found in " + keys.tagPath;
      return false;
    }
  }
  if (!ParseBare(why)) return false;
  for (int size : cc_bench::kLookupSizes) {
    const cc_bench::KeySet& keys = cc_bench::Keys(size);
    for (const std::string& name : keys.names) {
      if (BareLookup(keys.group, name) != cc_bench::ExpectedText(name)) {
        why = "the bare walk does not find " + keys.group + " " + name;
        return false;
      }
    }
  }
  return true;
}
cc_bench::StartupCheck catalogue_check("the catalogue answers every sampled name", CheckCatalogue);

void CountAllocs(benchmark::State& state, std::uint64_t before) {
  state.counters["allocs"] = benchmark::Counter(
      static_cast<double>(cc_bench::AllocCount() - before), benchmark::Counter::kAvgIterations);
}

void LookupString(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  const std::uint64_t before = cc_bench::AllocCount();
  for (auto _ : state) {
    std::string text = Catalogue()->getMsg(keys.tagPath, keys.names[i++ & cc_bench::kKeyMask]);
    benchmark::DoNotOptimize(text.data());
  }
  CountAllocs(state, before);
}

void LookupBuffer(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  const std::uint64_t before = cc_bench::AllocCount();
  for (auto _ : state) {
    char* text = nullptr;
    benchmark::DoNotOptimize(Catalogue()->getMsg(
        keys.tagPath.c_str(), keys.names[i++ & cc_bench::kKeyMask].c_str(), text));
    delete[] text;
  }
  CountAllocs(state, before);
}

void LookupSget(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  const std::uint64_t before = cc_bench::AllocCount();
  for (auto _ : state) {
    wchar_t* text = nullptr;
    benchmark::DoNotOptimize(Catalogue()->sgetMsg(
        keys.tagPath.c_str(), keys.names[i++ & cc_bench::kKeyMask].c_str(), text));
    delete[] text;
  }
  CountAllocs(state, before);
}

void LookupWget(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  const std::uint64_t before = cc_bench::AllocCount();
  for (auto _ : state) {
    wchar_t* text = nullptr;
    benchmark::DoNotOptimize(Catalogue()->wgetMsg(
        keys.wideTagPath.c_str(), keys.wideNames[i++ & cc_bench::kKeyMask].c_str(), text));
    delete[] text;
  }
  CountAllocs(state, before);
}

void LookupMiss(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  const std::string name = kMissingName;
  const std::uint64_t before = cc_bench::AllocCount();
  for (auto _ : state) {
    std::string text = Catalogue()->getMsg(keys.tagPath, name);
    benchmark::DoNotOptimize(text.data());
  }
  CountAllocs(state, before);
}

void BareWalk(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = BareLookup(keys.group, keys.names[i++ & cc_bench::kKeyMask]);
    benchmark::DoNotOptimize(text.data());
  }
}

void BareWalkMiss(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  const std::string name = kMissingName;
  for (auto _ : state) {
    std::string text = BareLookup(keys.group, name);
    benchmark::DoNotOptimize(text.data());
  }
}

// Modules of their own, loaded once: "spreadx" from the XML, "spreadc" from
// the compiled file.
bool LoadSpread(std::string& why) {
  const std::string dir = cc_bench::DataDir();
  if (Catalogue()->init("spreadx", cc_bench::LoadFilePath(dir, cc_bench::kSpreadSize), false) !=
          0 ||
      Catalogue()->init("spreadc", cc_bench::CompiledLoadPath(dir, cc_bench::kSpreadSize), false) !=
          0) {
    why = "cannot load the spread module (is the compiled file written?)";
    return false;
  }
  for (const std::string& name : cc_bench::SpreadNames(cc_bench::kSpreadSize)) {
    const std::string expected = cc_bench::ExpectedText(name);
    if (Catalogue()->getMsg("spreadx/g", name) != expected ||
        Catalogue()->getMsg("spreadc/g", name) != expected) {
      why = "the spread module does not answer " + name;
      return false;
    }
  }
  return true;
}
cc_bench::StartupCheck spread_check("the spread modules load and answer", LoadSpread);

void Spread(benchmark::State& state, const std::string& tagPath) {
  const std::vector<std::string>& names = cc_bench::SpreadNames(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Catalogue()->getMsg(tagPath, names[i]));
    if (++i == names.size()) i = 0;
  }
}
void SpreadXml(benchmark::State& state) { Spread(state, "spreadx/g"); }
void SpreadCompiled(benchmark::State& state) { Spread(state, "spreadc/g"); }

void SpreadFloor(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::vector<std::string>& names = cc_bench::SpreadNames(size);
  absl::flat_hash_map<std::string, std::string> map;
  map.reserve(static_cast<std::size_t>(size));
  for (int k = 0; k < size; ++k) map.emplace("k" + std::to_string(k), cc_bench::MessageText(k));
  std::size_t i = 0;
  for (auto _ : state) {
    auto found = map.find(names[i]);
    benchmark::DoNotOptimize(found != map.end() ? std::string(found->second) : names[i]);
    if (++i == names.size()) i = 0;
  }
}

void Register() {
  benchmark::RegisterBenchmark("lookup/spread_xml", SpreadXml)->Arg(cc_bench::kSpreadSize);
  benchmark::RegisterBenchmark("lookup/spread_compiled", SpreadCompiled)
      ->Arg(cc_bench::kSpreadSize);
  benchmark::RegisterBenchmark("lookup/spread_floor", SpreadFloor)->Arg(cc_bench::kSpreadSize);
  for (int size : cc_bench::kLookupSizes) {
    benchmark::RegisterBenchmark("lookup/string", LookupString)->Arg(size);
    benchmark::RegisterBenchmark("lookup/buffer", LookupBuffer)->Arg(size);
    benchmark::RegisterBenchmark("lookup/sget", LookupSget)->Arg(size);
    benchmark::RegisterBenchmark("lookup/wget", LookupWget)->Arg(size);
    benchmark::RegisterBenchmark("lookup/miss", LookupMiss)->Arg(size);
    benchmark::RegisterBenchmark("lookup/bare_walk", BareWalk)->Arg(size);
    benchmark::RegisterBenchmark("lookup/bare_walk_miss", BareWalkMiss)->Arg(size);
  }
}
const int registered = (Register(), 0);

}  // namespace
