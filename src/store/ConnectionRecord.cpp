#include "ConnectionRecord.h"

#include <cstring>

#include "AnsiText.h"
#include "AsciiCase.h"

namespace vek {

template <std::size_t Width>
std::wstring FixedText<Width>::Text() const {
  return FromAnsi(std::string_view(bytes_.data(), Width));
}

template <std::size_t Width>
void FixedText<Width>::Store(std::wstring_view text) {
  StoreAnsiField(text, bytes_.data(), Width);
}

template class FixedText<5>;
template class FixedText<50>;

namespace {

// Offsets of the fields in the record. Aux2..Aux4 follow Address directly, at odd
// offsets: the record is packed, with no filler anywhere.
constexpr std::size_t kNumber = 0, kAux1 = 2, kConnType = 4, kText1 = 9, kText2 = 59, kAddress = 109, kAux2 = 159,
                      kAux3 = 161, kAux4 = 163, kText3 = 165, kText4 = 215, kText5 = 265;
static_assert(kText5 + 50 == kRecordSize, "the fields fill the record exactly");

std::uint16_t Get16(const RecordBytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

void Put16(RecordBytes& b, std::size_t at, std::uint16_t value) {
  b[at] = static_cast<unsigned char>(value & 0xFF);
  b[at + 1] = static_cast<unsigned char>(value >> 8);
}

template <std::size_t Width>
void GetText(const RecordBytes& b, std::size_t at, FixedText<Width>& field) {
  std::memcpy(field.Bytes().data(), b.data() + at, Width);
}

template <std::size_t Width>
void PutText(RecordBytes& b, std::size_t at, const FixedText<Width>& field) {
  std::memcpy(b.data() + at, field.Bytes().data(), Width);
}

}  // namespace

ConnectionRecord ReadRecord(const RecordBytes& b) {
  ConnectionRecord r;
  r.Number = static_cast<std::int16_t>(Get16(b, kNumber));
  r.Aux1 = Get16(b, kAux1);
  GetText(b, kConnType, r.ConnType);
  GetText(b, kText1, r.Text1);
  GetText(b, kText2, r.Text2);
  GetText(b, kAddress, r.Address);
  r.Aux2 = Get16(b, kAux2);
  r.Aux3 = Get16(b, kAux3);
  r.Aux4 = Get16(b, kAux4);
  GetText(b, kText3, r.Text3);
  GetText(b, kText4, r.Text4);
  GetText(b, kText5, r.Text5);
  return r;
}

RecordBytes WriteRecord(const ConnectionRecord& r) {
  RecordBytes b{};
  Put16(b, kNumber, static_cast<std::uint16_t>(r.Number));
  Put16(b, kAux1, r.Aux1);
  PutText(b, kConnType, r.ConnType);
  PutText(b, kText1, r.Text1);
  PutText(b, kText2, r.Text2);
  PutText(b, kAddress, r.Address);
  Put16(b, kAux2, r.Aux2);
  Put16(b, kAux3, r.Aux3);
  Put16(b, kAux4, r.Aux4);
  PutText(b, kText3, r.Text3);
  PutText(b, kText4, r.Text4);
  PutText(b, kText5, r.Text5);
  return b;
}

namespace {

bool IsPrintable1252(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c >= 0xA0; }

constexpr std::uint64_t kEveryByte = 0x0101010101010101;

// Whether all eight bytes of `word` are printable, tested together: a byte is
// when its low seven bits are 0x20 or more and, with its high bit clear, are not
// 0x7F. No sum carries into the next byte. A NUL is not printable.
bool EightPrintable(std::uint64_t word) {
  const std::uint64_t high = word & (kEveryByte * 0x80);
  const std::uint64_t low = word & (kEveryByte * 0x7F);
  const std::uint64_t atLeast20 = (low + kEveryByte * 0x60) & (kEveryByte * 0x80);
  const std::uint64_t is7F = (low + kEveryByte * 0x01) & (kEveryByte * 0x80);
  return (atLeast20 & ~(is7F & ~high)) == kEveryByte * 0x80;
}

// Text up to the first NUL, then only NULs and spaces. Every load checks two
// fields of every record: whole words of text first, which is all that most
// fields hold, then the rest byte by byte.
bool IsTextAndPadding(const RecordBytes& b, std::size_t at, std::size_t width) {
  const unsigned char* p = b.data() + at;
  const unsigned char* const end = p + width;
  for (std::uint64_t word; end - p >= 8; p += 8) {
    std::memcpy(&word, p, sizeof word);
    if (!EightPrintable(word)) break;
  }
  while (p < end && IsPrintable1252(*p)) ++p;
  // The text ends at a NUL or at a byte that is no text; only the NUL may begin
  // the padding, and a space, being text, never ends it.
  while (p < end && (*p == 0 || *p == ' ')) ++p;
  return p == end;
}

}  // namespace

bool LooksLikeConnection(const RecordBytes& b) {
  return IsTextAndPadding(b, kConnType, decltype(ConnectionRecord::ConnType)::kWidth) &&
         IsTextAndPadding(b, kAddress, decltype(ConnectionRecord::Address)::kWidth);
}

namespace {

// Nothing but NULs and spaces.
bool Blank(const RecordBytes& b, std::size_t at, std::size_t width) {
  for (std::size_t i = at; i < at + width; ++i) {
    if (b[i] != 0 && b[i] != ' ') return false;
  }
  return true;
}

}  // namespace

bool RecordsCheck::Take(const RecordBytes& b) {
  if (!LooksLikeConnection(b)) return false;
  filled_ = filled_ || !Blank(b, kConnType, decltype(ConnectionRecord::ConnType)::kWidth) ||
            !Blank(b, kAddress, decltype(ConnectionRecord::Address)::kWidth);
  return true;
}

std::wstring_view TrimSpaces(std::wstring_view text) {
  const auto first = text.find_first_not_of(L' ');
  if (first == std::wstring_view::npos) return {};
  return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

bool IsLanConnection(std::wstring_view connType) {
  return SameAsciiNoCase(TrimSpaces(connType), std::wstring_view(L"LAN"));
}

bool IsLanConnection(const FixedText<5>& connType) {
  // Bytes below 0x80 are the same characters in every ANSI code page: a field
  // of only those is its own text. Any other byte takes the conversion.
  std::array<wchar_t, FixedText<5>::kWidth> text{};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(connType.Bytes()[i]);
    if (byte >= 0x80) return IsLanConnection(connType.Text());
    text[i] = static_cast<wchar_t>(byte);
  }
  return IsLanConnection(std::wstring_view(text.data(), text.size()));
}

void UpdateRecord(ConnectionRecord& record, std::int16_t position,
                  const decltype(ConnectionRecord::Address)& hostAddress) {
  record.Number = position;
  if (IsLanConnection(record.ConnType)) record.Address = hostAddress;
}

ConnectionRecord UpdatedRecord(const ConnectionRecord& record, std::int16_t position, std::wstring_view dnsHostName) {
  ConnectionRecord updated = record;
  decltype(ConnectionRecord::Address) hostAddress;
  hostAddress.Store(dnsHostName);
  UpdateRecord(updated, position, hostAddress);
  return updated;
}

}  // namespace vek
