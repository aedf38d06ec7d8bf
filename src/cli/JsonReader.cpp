/*
 * Parses one JSON value by recursive descent, straight over the UTF-8 bytes. ReadJson runs a
 * Reader over the text: Whole calls Value, which picks a rule by the next byte, and Members calls
 * Value again for what an array or object holds. The rules share one position, at_, which moves
 * only forward; a rule that fails ends the whole read, so none has to put the position back.
 * Numbers stay as written until JsonValue::Integer is asked to convert one.
 */
#include "JsonReader.h"

#include "StableOrder.h"
#include "Utf8Decoding.h"

namespace vek::cli {

namespace {

// Where wchar_t has 16 bits, a code point above 0xFFFF becomes a surrogate pair: 0x1F600 less
// 0x10000 is 0xF600, whose upper bits give 0xD83D and lower ten 0xDE00.
void AppendCodePoint(std::wstring& out, std::uint32_t c) {
  if (sizeof(wchar_t) == 2 && c > 0xFFFF) {
    out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    out += static_cast<wchar_t>(c);
  }
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool Whole(JsonValue& value) {
    Space();
    if (!Value(value, 0)) return false;
    Space();
    // Anything left after the value, as the 2 in "1 2", refuses the text.
    return at_ == text_.size();
  }

 private:
  // `value` must come in fresh: false leaves `boolean`, and null leaves `kind`, at their defaults.
  bool Value(JsonValue& value, int depth) {
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '{': return Members(value, depth + 1, true);
      case '[': return Members(value, depth + 1, false);
      case '"': value.kind = JsonValue::Kind::String; return String(value.text);
      case 't': value.kind = JsonValue::Kind::Boolean; value.boolean = true; return Word("true");
      case 'f': value.kind = JsonValue::Kind::Boolean; return Word("false");
      case 'n': return Word("null");
      default: value.kind = JsonValue::Kind::Number; return Number(value.text);
    }
  }

  // Value has seen the bracket but not consumed it. The outermost container has depth 1, so 32
  // nested ones are read and the 33rd is refused before its contents.
  bool Members(JsonValue& value, int depth, bool named) {
    if (depth > kMaxJsonDepth) return false;
    value.kind = named ? JsonValue::Kind::Object : JsonValue::Kind::Array;
    const char close = named ? '}' : ']';
    ++at_;
    Space();
    if (Take(close)) return true;
    for (;;) {
      Space();
      if (named) {
        value.names.emplace_back();
        if (!String(value.names.back())) return false;
        Space();
        if (!Take(':')) return false;
        Space();
      }
      value.items.emplace_back();
      if (!Value(value.items.back(), depth)) return false;
      Space();
      if (Take(close)) return !named || NamesDistinct(value.names);
      // After a comma the loop wants another item, so [1,] fails in Number and {"a":1,} in String.
      if (!Take(',')) return false;
    }
  }

  // Whether no name is there twice: in order, two of a name would be
  // neighbours. Not each new name looked for among those before it: a line
  // of tens of thousands of members is read in a moment, not in seconds.
  static bool NamesDistinct(const std::vector<std::wstring>& names) {
    const std::vector<std::size_t> order =
        StableOrder(names.size(), [&names](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    for (std::size_t i = 1; i < order.size(); ++i) {
      if (names[order[i]] == names[order[i - 1]]) return false;
    }
    return true;
  }

  bool String(std::wstring& out) {
    if (!Take('"')) return false;
    std::size_t run = at_;  // the first byte not yet decoded
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      // The bytes of a multibyte UTF-8 character are all 0x80 or above, so none passes for a quote
      // or a backslash, and the run up to one of these can be decoded in one piece.
      if (c == '"' || c == '\\') {
        if (!AppendUtf8(out, text_.substr(run, at_ - run))) return false;
        ++at_;
        if (c == '"') return true;
        if (!Escape(out)) return false;
        run = at_;
      } else if (c < 0x20) {
        return false;
      } else {
        ++at_;
      }
    }
    return false;
  }

  bool Escape(std::wstring& out) {
    if (at_ >= text_.size()) return false;
    const char e = text_[at_++];
    static constexpr std::string_view kEscaped = "\"\\/bfnrt";
    static constexpr std::wstring_view kMeant = L"\"\\/\b\f\n\r\t";
    // The two tables match by index: 'n' is found at 5, where kMeant has the line feed.
    const std::size_t simple = kEscaped.find(e);
    if (simple != std::string_view::npos) {
      out += kMeant[simple];
      return true;
    }
    std::uint32_t unit = 0;
    if (e != 'u' || !Hex(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      std::uint32_t low = 0;
      if (!Take('\\') || !Take('u') || !Hex(low) || low < 0xDC00 || low > 0xDFFF) return false;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendCodePoint(out, unit);
    return true;
  }

  // Accumulates into `value`, which must come in as 0. at_ is never past the end, so the
  // subtraction cannot wrap.
  bool Hex(std::uint32_t& value) {
    if (text_.size() - at_ < 4) return false;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return false;
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  bool Number(std::wstring& out) {
    const std::size_t start = at_;
    Take('-');
    // In "01" the number ends after the 0, and the 1 left over is refused by Members or Whole.
    if (Take('0')) {
      // no digit may follow a leading zero
    } else if (!DigitsRun()) {
      return false;
    }
    if (Take('.') && !DigitsRun()) return false;
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      if (!DigitsRun()) return false;
    }
    out.assign(text_.begin() + static_cast<std::ptrdiff_t>(start), text_.begin() + static_cast<std::ptrdiff_t>(at_));
    return true;
  }

  bool DigitsRun() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }

  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  void Space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  // Moves on only when `c` is there, so callers can try one alternative after another.
  bool Take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

// The pointer goes into `items` and holds while that vector is unchanged. A value that Reader made
// has names only if it is an object, so other kinds give nullptr.
const JsonValue* JsonValue::Member(std::wstring_view name) const {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return &items[i];
  }
  return nullptr;
}

std::optional<std::int64_t> JsonValue::Integer() const {
  if (kind != Kind::Number) return std::nullopt;
  const bool negative = !text.empty() && text[0] == L'-';
  const std::size_t first = negative ? 1 : 0;
  // Eighteen digits always fit; a record's counts have a few.
  if (text.size() - first > 18) return std::nullopt;
  std::int64_t value = 0;
  // A point or an exponent ends in nullopt here, so 1.5 and 1e3 are no integers, while -12 gives
  // -12.
  for (std::size_t i = first; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return std::nullopt;
    value = value * 10 + (text[i] - L'0');
  }
  return negative ? -value : value;
}

std::optional<JsonValue> ReadJson(std::string_view utf8) {
  JsonValue value;
  // On failure `value` may be half filled; it is dropped here and does not reach the caller.
  if (!Reader(utf8).Whole(value)) return std::nullopt;
  return value;
}

}  // namespace vek::cli
