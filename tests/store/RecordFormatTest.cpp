// The 315-byte record, the path rule and the LAN test.
#include <gtest/gtest.h>

#include <utility>

#include "AnsiText.h"
#include "ConnectionFiles.h"
#include "ConnectionRecord.h"

namespace {

using vek::ConnectionRecord;
using vek::RecordBytes;

TEST(RecordFormat, EveryByteSurvivesReadingAndWriting) {
  // All 256 byte values, NULs and the high half included, in every field.
  RecordBytes bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>((i * 7 + 3) % 256);
  EXPECT_EQ(vek::WriteRecord(vek::ReadRecord(bytes)), bytes);
}

TEST(RecordFormat, FieldsLieAtTheirOffsets) {
  RecordBytes bytes{};
  bytes.fill(0);
  bytes[158] = 'Z';  // last byte of Address
  bytes[159] = 2;    // Aux2 = 258, least significant byte first
  bytes[160] = 1;
  bytes[0] = 0xFE;  // Number = -2
  bytes[1] = 0xFF;
  bytes[4] = 'L';
  bytes[8] = 'X';  // last byte of ConnType
  bytes[9] = 'a';  // first byte of Text1
  bytes[161] = 0x34;
  bytes[162] = 0x12;
  bytes[163] = 0xCD;
  bytes[164] = 0xAB;
  bytes[165] = 'c';  // first byte of Text3
  bytes[314] = 'e';  // last byte of Text5
  const ConnectionRecord r = vek::ReadRecord(bytes);
  EXPECT_EQ(r.Number, -2);
  EXPECT_EQ(r.Aux2, 258);
  EXPECT_EQ(r.Aux3, 0x1234);
  EXPECT_EQ(r.Aux4, 0xABCD);
  EXPECT_EQ(r.Address.Bytes()[49], 'Z');
  EXPECT_EQ(r.ConnType.Bytes()[0], 'L');
  EXPECT_EQ(r.ConnType.Bytes()[4], 'X');
  EXPECT_EQ(r.Text1.Bytes()[0], 'a');
  EXPECT_EQ(r.Text3.Bytes()[0], 'c');
  EXPECT_EQ(r.Text5.Bytes()[49], 'e');

  ConnectionRecord w;
  w.Aux2 = 258;
  w.Address.Store(std::wstring(50, L'Q'));
  const RecordBytes out = vek::WriteRecord(w);
  EXPECT_EQ(out[158], 'Q');
  EXPECT_EQ(out[159], 2);
  EXPECT_EQ(out[160], 1);
}

TEST(RecordFormat, StoredTextIsPaddedWithSpacesOrCut) {
  struct Case {
    std::wstring text;
    std::string bytes;
  } cases[] = {
      {L"vek.empresa.es", "vek.empresa.es" + std::string(36, ' ')},
      {std::wstring(60, L'h'), std::string(50, 'h')},
      {L"", std::string(50, ' ')},
      {L"Dirección", "Direcci\xF3n" + std::string(41, ' ')},  // one byte a character in the ANSI code page
  };
  for (const Case& c : cases) {
    vek::FixedText<50> field;
    field.Store(c.text);
    EXPECT_EQ(std::string(field.Bytes().data(), 50), c.bytes);
  }
}

TEST(RecordFormat, ReadingKeepsTrailingSpacesAndNuls) {
  RecordBytes bytes{};
  bytes.fill(0);
  const char lan[] = "LAN  ";
  std::copy(lan, lan + 5, bytes.begin() + 4);
  const ConnectionRecord r = vek::ReadRecord(bytes);
  EXPECT_EQ(r.ConnType.Text(), L"LAN  ");
  EXPECT_EQ(r.Text1.Text(), std::wstring(50, L'\0'));
  EXPECT_EQ(vek::WriteRecord(r), bytes);
}

TEST(RecordFormat, LanMatching) {
  struct Case {
    std::wstring connType;
    bool lan;
  } cases[] = {
      {L"LAN  ", true},       {L"lan  ", true},  {L" Lan ", true},   {L"  LAN", true},
      {L"WLAN ", false},      {L"LAN1 ", false}, {L"LANES", false},  {std::wstring(L"LAN\0\0", 5), false},
      {L"     ", false},      {L"L AN ", false}, {L"\tLAN ", false}, {L"\u00A0LAN ", false},
      {L"LAN \u00E9", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vek::IsLanConnection(c.connType), c.lan) << vek::ToAnsi(c.connType);
    // The field as the file holds it, byte for byte, follows the same rule.
    vek::FixedText<5> field;
    const std::string bytes = vek::ToAnsi(c.connType);
    ASSERT_EQ(bytes.size(), field.Bytes().size());
    std::copy(bytes.begin(), bytes.end(), field.Bytes().begin());
    EXPECT_EQ(vek::IsLanConnection(field), c.lan) << bytes;
  }
}

// The rule that tells connections from what a wrong key decrypts to: ConnType
// and Address hold text and then padding; the free-text fields are not looked at.
TEST(RecordFormat, OnlyTextAndPaddingLookLikeAConnection) {
  constexpr std::size_t kConnType = 4, kAddress = 109, kText1 = 9, kText5 = 265;
  const auto with = [](std::size_t at, std::string_view bytes) {
    RecordBytes record = vek::WriteRecord(ConnectionRecord{});
    std::copy(bytes.begin(), bytes.end(), record.begin() + static_cast<std::ptrdiff_t>(at));
    return record;
  };
  using namespace std::string_view_literals;
  struct Case {
    const char* what;
    RecordBytes record;
    bool looks;
  } cases[] = {
      {"spaces everywhere", with(0, ""), true},
      {"an IP address", with(kAddress, "192.168.1.20"), true},
      {"accents in the address", with(kAddress, "servidor-espa\xF1" "a.compa\xF1\xED" "a"), true},
      {"NUL padding", with(kConnType, "LAN\0\0"sv), true},
      {"NULs then spaces", with(kAddress, "10.0.0.1\0 \0 "sv), true},
      {"control bytes in the free text", with(kText1, "\x01\x02\x7F\x9D\0\xFF"sv), true},
      {"anything in the last field", with(kText5, std::string(50, '\x05')), true},
      {"a NUL before the text", with(kConnType, "\0LAN "sv), false},
      {"text after a NUL", with(kAddress, "10.0\0.0.1"sv), false},
      {"a tab", with(kConnType, "LAN\t"), false},
      {"DEL", with(kAddress, "10.0.0.1\x7F"), false},
      {"a C1 byte", with(kAddress, "10.0.0.1\x81"), false},
      {"a Windows-1252 quote", with(kConnType, "\x93LAN"), false},
      {"a line break in the last address byte", with(kAddress + 49, "\n"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(vek::LooksLikeConnection(c.record), c.looks) << c.what;
}

// Every byte value in every place of the two fields, among spaces: printable
// text passes, and so does a NUL, which begins the padding; nothing else does.
TEST(RecordFormat, EveryByteValueInEveryPlaceOfTheCheckedFields) {
  constexpr std::size_t kConnType = 4, kAddress = 109;
  const RecordBytes spaces = vek::WriteRecord(ConnectionRecord{});
  int wrong = 0;
  for (const auto& [at, width] : {std::pair{kConnType, std::size_t{5}}, std::pair{kAddress, std::size_t{50}}}) {
    for (std::size_t i = at; i < at + width; ++i) {
      for (int value = 0; value < 256; ++value) {
        RecordBytes record = spaces;
        record[i] = static_cast<unsigned char>(value);
        const bool looks = value == 0 || (value >= 0x20 && value <= 0x7E) || value >= 0xA0;
        if (vek::LooksLikeConnection(record) != looks) {
          ADD_FAILURE() << "byte " << value << " at offset " << i;
          if (++wrong == 10) return;
        }
      }
    }
  }
}

TEST(PathRule, AppendsOneBackslashUnlessThere) {
  struct Case {
    std::wstring folder, path;
  } cases[] = {
      {L"C:\\Apps\\Client", L"C:\\Apps\\Client\\Vekconex.cfg"},
      {L"C:\\Apps\\Client\\", L"C:\\Apps\\Client\\Vekconex.cfg"},
      {L"D:\\", L"D:\\Vekconex.cfg"},
      {L"C:/Apps/", L"C:/Apps/\\Vekconex.cfg"},
      {L"", L"\\Vekconex.cfg"},
      {L" C:\\VEK ", L" C:\\VEK \\Vekconex.cfg"},
  };
  for (const Case& c : cases) EXPECT_EQ(vek::BuildPath(c.folder, vek::ConnectionFile), c.path);
}

}  // namespace
