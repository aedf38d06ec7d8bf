// The pieces that the program's messages are joined from, and the joining
// itself. Below the store, whose own messages are built of them, and used by
// every front end for its own texts.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// Descriptions, in the program's own Spanish whatever the machine's language.
namespace vek::describe {

// A part of a message: the program's own words as a UTF-8 literal, which takes
// half the room of a wide one in the programs, or wide text such as a path or
// another message. Two words, so that a list of them costs no more to build
// than a list of wide views. Only a literal becomes a piece unasked: the
// program's ANSI paths are narrow strings too, and must never be read as UTF-8.
class Piece {
 public:
  Piece() : Piece(nullptr, 0, false) {}
  Piece(const char* utf8) : Piece(std::string_view(utf8)) {}
  explicit Piece(std::string_view utf8) : Piece(utf8.data(), utf8.size(), false) {}
  Piece(std::wstring_view text) : Piece(text.data(), text.size(), true) {}
  Piece(const std::wstring& text) : Piece(text.data(), text.size(), true) {}

  bool IsWide() const { return wide_ != 0; }
  std::string_view Utf8() const { return {static_cast<const char*>(data_), size_}; }
  std::wstring_view Wide() const { return {static_cast<const wchar_t*>(data_), size_}; }

 private:
  Piece(const void* data, std::size_t size, bool wide) : data_(data), size_(size), wide_(wide) {}

  const void* data_;
  std::size_t size_ : sizeof(std::size_t) * 8 - 1;
  std::size_t wide_ : 1;
};

// What every front end says when memory runs out, where nothing more can be
// built: one text, ready as it stands.
inline constexpr std::wstring_view kOutOfMemory = L"Memoria insuficiente.";

// A text with the console's line end after it, made once when the program is
// built, so that writing it needs no memory.
template <std::size_t Size>
struct LineOf {
  wchar_t text[Size + 3] = {};
  constexpr explicit LineOf(std::wstring_view words) {
    for (std::size_t i = 0; i < Size; ++i) text[i] = words[i];
    text[Size] = L'\r';
    text[Size + 1] = L'\n';
  }
  constexpr std::wstring_view View() const { return {text, Size + 2}; }
};
inline constexpr LineOf<kOutOfMemory.size()> kOutOfMemoryLineText(kOutOfMemory);
// kOutOfMemory and "\r\n".
inline constexpr std::wstring_view kOutOfMemoryLine = kOutOfMemoryLineText.View();

// A path or file name as every message shows it: «name».
std::wstring Quoted(const std::wstring& name);
// The parts one after the other, in one string rather than through a
// temporary per +.
std::wstring Joined(std::initializer_list<Piece> parts);
// A message of the program's own words alone.
std::wstring FromUtf8(std::string_view utf8);
// `before`, the name as Quoted shows it, then `after`: the shape of most
// descriptions, built in one string rather than through a temporary per part.
std::wstring Around(Piece before, std::wstring_view name, Piece after);

}  // namespace vek::describe
