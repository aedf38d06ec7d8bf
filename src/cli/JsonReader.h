// A strict reader of JSON text (RFC 8259), for the records that resumen reads
// back: whatever a line holds, it is either one well-formed value or refused,
// never half read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek::cli {

struct JsonValue {
  enum class Kind : unsigned char { Null, Boolean, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::wstring text;                // a string's characters; a number as written
  std::vector<JsonValue> items;     // an array's values; an object's, in order
  std::vector<std::wstring> names;  // an object's names, one for each of its items

  // An object's member of that name; none when there is none, or this is no object.
  const JsonValue* Member(std::wstring_view name) const;
  // A number without fraction or exponent that a 64-bit integer holds.
  std::optional<std::int64_t> Integer() const;
};

// Arrays and objects nest no deeper: a record is one flat object, and a line
// of brackets must not exhaust the stack.
inline constexpr int kMaxJsonDepth = 32;

// `utf8` as exactly one JSON value, with nothing around it but JSON's white
// space. Refused: anything the grammar does not allow, text that is not
// well-formed UTF-8, a \u escape that is half of a surrogate pair alone (it is
// no character), an object with a name twice (which of the two would count?),
// nesting deeper than kMaxJsonDepth.
std::optional<JsonValue> ReadJson(std::string_view utf8);

}  // namespace vek::cli
