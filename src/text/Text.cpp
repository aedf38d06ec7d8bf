#include "Text.h"

#include "Utf8Decoding.h"

namespace vek::describe {

std::wstring Quoted(const std::wstring& name) { return Around("", name, ""); }

std::wstring Joined(std::initializer_list<Piece> parts) {
  // A UTF-8 piece never decodes to more wide characters than it has bytes.
  std::size_t size = 0;
  for (const Piece part : parts) size += part.IsWide() ? part.Wide().size() : part.Utf8().size();
  std::wstring text;
  text.reserve(size);
  for (const Piece part : parts) {
    if (part.IsWide()) {
      text.append(part.Wide());
    } else {
      AppendUtf8(text, part.Utf8());  // the program's own literals, well-formed: the tests decode every one
    }
  }
  return text;
}

std::wstring FromUtf8(std::string_view utf8) { return Joined({Piece(utf8)}); }

std::wstring Around(Piece before, std::wstring_view name, Piece after) {
  return Joined({before, "\u00AB", name, "\u00BB", after});
}

}  // namespace vek::describe
