// libFuzzer target: resumen's JSON reader, on any bytes a record file may hold.
// Whatever it is given, it reads one value or refuses, within its limits and
// without touching memory it should not; and what it reads is what the text
// said: written back out here by the fuzzer's own writer, in UTF-8 with every
// string escaped differently from how the input may have had it, the value
// reads back the same, and writing that gives the same text again; and no
// object read holds a name twice.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "JsonReader.h"
#include "Utf8Text.h"

namespace {

using vek::cli::JsonValue;

[[noreturn]] void Violation(const char* what) {
  std::fprintf(stderr, "json reader fuzzer: %s\n", what);
  std::abort();
}

// Control characters as \u escapes, everything else as itself in UTF-8.
void WriteString(std::string& out, const std::wstring& text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<std::uint32_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(text[++i]) - 0xDC00);
    }
    if (c >= 0xD800 && c <= 0xDFFF) Violation("a string read to half a surrogate pair");
    if (c > 0x10FFFF) Violation("a string read to no character");
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      vektest::AppendUtf8Char(out, c);
    }
  }
  out += '"';
}

// `depth`: the arrays and objects around the value.
void Write(std::string& out, const JsonValue& value, int depth) {
  switch (value.kind) {
    case JsonValue::Kind::Null: out += "null"; return;
    case JsonValue::Kind::Boolean: out += value.boolean ? "true" : "false"; return;
    case JsonValue::Kind::Number:
      for (const wchar_t c : value.text) {
        if (c > 0x7F) Violation("a number read with a character no number has");
        out += static_cast<char>(c);
      }
      return;
    case JsonValue::Kind::String: WriteString(out, value.text); return;
    case JsonValue::Kind::Array:
    case JsonValue::Kind::Object: {
      if (depth + 1 > vek::cli::kMaxJsonDepth) Violation("a value nested deeper than the limit");
      const bool object = value.kind == JsonValue::Kind::Object;
      if (object && value.names.size() != value.items.size()) Violation("an object's names and values differ in number");
      if (!object && !value.names.empty()) Violation("an array with names");
      // Told apart here by a set, as the reader does not: no name read twice.
      if (object && std::set<std::wstring>(value.names.begin(), value.names.end()).size() != value.names.size()) {
        Violation("an object read with a name twice");
      }
      out += object ? '{' : '[';
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        if (i > 0) out += ',';
        if (object) {
          WriteString(out, value.names[i]);
          out += ':';
        }
        Write(out, value.items[i], depth + 1);
      }
      out += object ? '}' : ']';
      return;
    }
  }
}

bool Same(const JsonValue& a, const JsonValue& b) {
  if (a.kind != b.kind || a.boolean != b.boolean || a.text != b.text || a.names != b.names ||
      a.items.size() != b.items.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    if (!Same(a.items[i], b.items[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = vek::cli::ReadJson(text);
  if (!value) return 0;
  std::string written;
  Write(written, *value, 0);
  const auto again = vek::cli::ReadJson(written);
  if (!again) Violation("what was read, written back, does not read");
  if (!Same(*value, *again)) Violation("what was read, written back, reads otherwise");
  std::string twice;
  Write(twice, *again, 0);
  if (twice != written) Violation("writing the same value twice gives two texts");
  return 0;
}
