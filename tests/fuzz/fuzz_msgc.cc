// Fuzzes compiled message files. The input is a message file and a few
// changes to make to its compiled form: its first byte holds the number of
// changes (bits 0-2) and whether the block's checksum is computed again
// after them (bit 3); five bytes per change follow (a 32-bit offset into
// the compiled file, a byte to xor there); the rest is the message file.
//
// The message file is compiled as `oska compile` compiles it, changed, and
// loaded with init from the compiled file itself and, beside its XML, from
// the XML's path. Checks:
// - a compiled file that init accepts, with its checksum as written,
//   answers every lookup form as the walk over its XML answers (an unchanged
//   one always loads); the XML's path answers so in any case;
// - one whose checksum was made to fit its changes loads or answers 5002,
//   and every lookup form on it stays within the file (the sanitizers) and
//   leaves its results as documented.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "catalogue/msgcodes.h"
#include "catalogue/msgcompiled.h"
#include "catalogue/msgload.h"
#include "catalogue/oSKAMsgImpl.h"
#include "fuzz_util.h"
#include "tests/catalogue/index_differential.h"

namespace {

constexpr std::size_t kChecksumAt = 24;
constexpr std::size_t kBlockAt = 128;

void CompareWithWalk(cattest::WalkedImpl& impl, const oSKAcommon::DOM_Document& document,
                     const cattest::Probes& probes, const char* how) {
  for (const auto& p : probes.paths) {
    for (const auto& n : probes.names) {
      const std::string differs = impl.disagreement(document, "m", p, n);
      if (!differs.empty()) {
        std::string shown;
        for (char c : differs) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        std::fprintf(stderr, "%s and walk differ: %s", how, shown.c_str());
        FUZZ_CHECK(differs.empty());
      }
    }
  }
}

// Every form on a loaded table whose answers are not known: results as
// documented, nothing read outside the file.
void LookEverywhere(oSKAcommon::oSKAMsgImpl& impl, const cattest::Probes& probes) {
  for (const auto& p : probes.paths) {
    oSKAcommon::ParamList* params = nullptr;
    impl.getMsgSeq(p, params);
    FUZZ_CHECK(params != nullptr);
    delete params;
    oSKAcommon::StringSeq* groups = nullptr;
    impl.getMsgGroups(p, groups);
    FUZZ_CHECK(groups != nullptr);
    delete groups;
    for (const auto& n : probes.names) {
      char* narrow = nullptr;
      const int rc = impl.getMsg(p.c_str(), n.c_str(), narrow);
      FUZZ_CHECK((rc == 0) == (narrow != nullptr));
      delete[] narrow;
      wchar_t* wide = nullptr;
      const int wrc = impl.sgetMsg(p.c_str(), n.c_str(), wide);
      FUZZ_CHECK(wrc == rc && (wrc == 0) == (wide != nullptr));
      delete[] wide;
      impl.getMsg(p, n);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  if (size < 1) return 0;
  const unsigned changes = data[0] & 7u;
  const bool reseal = (data[0] & 8u) != 0;
  if (size < 1 + 5 * std::size_t{changes}) return 0;
  const uint8_t* edits = data + 1;
  const uint8_t* xmlBytes = edits + 5 * changes;
  const std::size_t xmlSize = size - 1 - 5 * changes;
  const std::string xml = scratch.write("m.xml", xmlBytes, xmlSize);
  const std::string text(reinterpret_cast<const char*>(xmlBytes), xmlSize);

  std::string why;
  const std::string beside = oSKAcommon::catalogue_internal::CompiledPathFor(xml);
  if (!oSKAcommon::catalogue_internal::CompileMessageFile(xml, beside, why)) return 0;
  std::string image;
  FUZZ_CHECK(oSKAcommon::catalogue_internal::ReadWholeFile(beside, image));
  FUZZ_CHECK(image.size() > kBlockAt);

  bool changed = false;
  for (unsigned i = 0; i < changes; ++i) {
    std::uint32_t offset;
    std::memcpy(&offset, edits + 5 * i, 4);
    const uint8_t flip = edits[5 * i + 4];
    image[offset % image.size()] = static_cast<char>(image[offset % image.size()] ^ flip);
    changed = changed || flip != 0;
  }
  if (reseal) {
    const std::uint64_t sum = XXH3_64bits(image.data() + kBlockAt, image.size() - kBlockAt);
    std::memcpy(&image[kChecksumAt], &sum, 8);
  }
  const std::string compiled =
      scratch.write("c.msgc", reinterpret_cast<const uint8_t*>(image.data()), image.size());
  scratch.write("m.msgc", reinterpret_cast<const uint8_t*>(image.data()), image.size());

  oSKAcommon::DOM_Document document;
  FUZZ_CHECK(cattest::WalkedImpl::loadXML(xml, document) == oSKAcommon::kMsgSuccess);
  const cattest::Probes probes = cattest::ProbesOf(text, "m", 4);

  cattest::WalkedImpl direct;
  const int rc = direct.init("m", compiled, false);
  FUZZ_CHECK(rc == oSKAcommon::kMsgSuccess || rc == oSKAcommon::kMsgLoadFailed);
  if (!changed) FUZZ_CHECK(rc == oSKAcommon::kMsgSuccess);
  if (rc == oSKAcommon::kMsgSuccess) {
    if (reseal && changed) {
      LookEverywhere(direct, probes);
    } else {
      CompareWithWalk(direct, document, probes, "compiled file");
    }
  }

  // A changed block with a fitting checksum beside the XML stands for it:
  // only its soundness is checked, above.
  if (!(reseal && changed)) {
    cattest::WalkedImpl viaXml;
    FUZZ_CHECK(viaXml.init("m", xml, false) == oSKAcommon::kMsgSuccess);
    CompareWithWalk(viaXml, document, probes, "message file with its compiled file beside");
  }
  return 0;
}
