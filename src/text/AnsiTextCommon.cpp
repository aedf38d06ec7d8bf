#include "AnsiText.h"

#include <cstring>

namespace vek {

void StoreAnsiField(std::wstring_view text, char* field, std::size_t width) {
  std::memset(field, ' ', width);
  // Most texts fit whole: one conversion is enough.
  if (const std::string whole = ToAnsi(text); whole.size() <= width) {
    std::memcpy(field, whole.data(), whole.size());  // NOLINT(bugprone-not-null-terminated-result)
    return;
  }
  std::size_t used = 0;
  // Character by character, so that a multi-byte code page never leaves half a
  // character at the end of the field.
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t units = 1;
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) units = 2;
    const std::string bytes = ToAnsi(text.substr(i, units));
    if (used + bytes.size() > width) break;
    // Record fields have no terminator.
    std::memcpy(field + used, bytes.data(), bytes.size());  // NOLINT(bugprone-not-null-terminated-result)
    used += bytes.size();
    i += units - 1;
  }
}

}  // namespace vek
