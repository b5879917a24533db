/*
 * Turns bytes of uncertain encoding into output that a machine can parse. Strings taken from
 * findings pass through Text, which measures them sequence by sequence and falls back to ValidUtf8
 * and Base64 for the whole string at the first byte that fits no sequence. FindingJson,
 * AddRefMembers and RefsSummaryJson build parts of a document, and Dump prints the finished one.
 * KvLine stands apart: it escapes by its own rules and does not check for UTF-8.
 */
#include "jsonout.h"

#include <cstdio>

#include "utf8.h"

namespace oska {

namespace {

std::string Hex(unsigned char byte) {
  std::string text = "\\x";
  AppendHex(byte, text);
  return text;
}

}  // namespace

std::string ValidUtf8(const std::string& bytes) {
  std::string result;
  result.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = Utf8SequenceLength(bytes, i);
    if (length == 0) {
      result += Hex(static_cast<unsigned char>(bytes[i]));
      // Only the one bad byte is passed over, so the next is examined afresh: in C3 28 the first
      // byte becomes \xC3 and the "(" after it is kept.
      ++i;
    } else {
      result.append(bytes, i, length);
      i += length;
    }
  }
  return result;
}

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    unsigned long group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // Missing bytes count as zero, so the group always has 24 bits to cut into four digits.
      group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      // n bytes need n + 1 digits, the rest is padding: the single byte 0x41 gives group 0x410000,
      // digits 16 and 16, hence "QQ==".
      out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return out;
}

Json Text(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = Utf8SequenceLength(bytes, i);
    if (length == 0) {
      // Not UTF-8: readable beside recoverable, and never a string, so it
      // cannot be taken for a text that reads the same.
      return Json{{"text", ValidUtf8(bytes)}, {"base64", Base64(bytes)}};
    }
    i += length;
  }
  return Json(bytes);
}

Json Position(unsigned long number) { return number == 0 ? Json(nullptr) : Json(number); }

Json FindingJson(const std::string& file, unsigned long line, unsigned long column,
                 const std::string& severity, const std::string& code, const std::string& message,
                 const std::string& item) {
  Json json = Json::object();
  json["file"] = Text(file);
  json["line"] = Position(line);
  // A column means nothing without its line, so it becomes null too when the line is 0.
  json["column"] = Position(line == 0 ? 0 : column);
  json["severity"] = Text(severity);
  json["code"] = Text(code);
  json["message"] = Text(message);
  json["item"] = Text(item);
  return json;
}

void AddRefMembers(const RefFinding& finding, Json& json) {
  if (!finding.function.empty()) json["function"] = Text(finding.function);
  if (!finding.files.empty()) {
    json["files"] = Json::array();
    for (const std::string& file : finding.files) json["files"].push_back(Text(file));
  }
}

Json RefsSummaryJson(const RefsReport& report, bool listUnused) {
  Json summary = Json::object();
  summary["files"] = report.files;
  summary["references"] = report.references;
  summary["checked"] = report.checked;
  summary["undefined"] = report.undefined.size();
  summary["not_checked"] = report.unchecked.size();
  // Null says the unused items were not asked for, which a 0 would hide.
  summary["unused"] = listUnused ? Json(report.unused.size()) : Json(nullptr);
  return summary;
}

std::string Dump(const Json& document) {
  // Every string from a file went through Text(); replacing is only a
  // last guard.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string KvLine(const std::string& key, const std::string& value) {
  auto escape = [](const std::string& text, bool isKey) {
    std::string result;
    for (char c : text) {
      // Where char is signed, a byte from 0x80 up would be negative and pass for a control byte
      // below 0x20; as unsigned it is copied unchanged.
      const unsigned char byte = static_cast<unsigned char>(c);
      // The backslash itself is doubled so that a written backslash and "n" (giving \\n) stays
      // distinct from a line feed (giving \n).
      if (c == '\\') {
        result += "\\\\";
      } else if (c == '\n') {
        result += "\\n";
      } else if (c == '\r') {
        result += "\\r";
      } else if (c == '\t') {
        result += "\\t";
      } else if (byte < 0x20 || byte == 0x7F || (isKey && c == '=')) {
        result += Hex(byte);
      } else {
        result += c;
      }
    }
    return result;
  };
  return escape(key, true) + "=" + escape(value, false);
}

}  // namespace oska
