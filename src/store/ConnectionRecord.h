// One 315-byte record of VEK's plaintext connection file, and its reading and writing.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

inline constexpr std::size_t kRecordSize = 315;
// VEK's connection table holds 26 records: a file of more is refused.
inline constexpr int kConnectionSlots = 26;
using RecordBytes = std::array<unsigned char, kRecordSize>;

// A text field of a fixed number of ANSI bytes. It keeps the bytes themselves, so
// that a field nothing has changed is written back byte for byte whatever the code
// page; Text() gives the field's whole width, trailing spaces and NULs included.
template <std::size_t Width>
class FixedText {
 public:
  FixedText() { bytes_.fill(' '); }
  std::wstring Text() const;
  void Store(std::wstring_view text);  // left-aligned, space-filled, or cut
  const std::array<char, Width>& Bytes() const { return bytes_; }
  std::array<char, Width>& Bytes() { return bytes_; }
  static constexpr std::size_t kWidth = Width;

 private:
  std::array<char, Width> bytes_;
};

struct ConnectionRecord {
  std::int16_t Number = 0;  // position in the file; what the file holds is not used
  std::uint16_t Aux1 = 0;
  FixedText<5> ConnType;  // "LAN" marks a LAN connection
  FixedText<50> Text1;
  FixedText<50> Text2;
  FixedText<50> Address;  // an IP address, or the DNS host name once rewritten
  std::uint16_t Aux2 = 0;
  std::uint16_t Aux3 = 0;
  std::uint16_t Aux4 = 0;
  FixedText<50> Text3;
  FixedText<50> Text4;
  FixedText<50> Text5;
};

ConnectionRecord ReadRecord(const RecordBytes& bytes);

// Whether 315 decrypted bytes look like a record as VEK writes it. The two fields
// that the program reads or writes, ConnType and Address, must hold printable
// Windows-1252 text (0x20 to 0x7E, 0xA0 to 0xFF) followed by padding of spaces
// and NULs: once a NUL appears only NULs and spaces may follow it. The other
// fields are free text that VEK's users fill in, and are not looked at.
//
// Bytes that a wrong key or a damaged file decrypt to are, for a library with no
// check of its own, as good as random: each of the 55 bytes passes with a chance
// of at most 192 in 256, so a random record passes with a chance of at most
// 0.75^55, about 1.4 in ten million.
bool LooksLikeConnection(const RecordBytes& bytes);

// The one rule for a plaintext's records, taken one by one, for the load and
// for a leftover alike: every record must look like a connection, and at least
// one must hold a connection type or an address. A library that decrypts a
// wrong key or a damaged file to zeros (or spaces) gives records that each look
// like a connection, empty: all of them empty are no connections. A file with
// some empty records among others is VEK's own.
class RecordsCheck {
 public:
  // False when this record is no connection.
  bool Take(const RecordBytes& bytes);
  // Whether the records taken so far are connections, as a set.
  bool Connections() const { return filled_; }

 private:
  bool filled_ = false;
};

RecordBytes WriteRecord(const ConnectionRecord& record);

// The record at `index` (from 0) of a plaintext that holds more than `index`
// whole records.
inline RecordBytes RecordAt(std::string_view plaintext, std::size_t index) {
  RecordBytes bytes;
  std::copy_n(reinterpret_cast<const unsigned char*>(plaintext.data()) + index * kRecordSize, kRecordSize,
              bytes.begin());
  return bytes;
}

// Removes leading and trailing spaces, and only spaces: tabs or NULs stay.
std::wstring_view TrimSpaces(std::wstring_view text);

// A connection type is LAN when, with leading and trailing spaces (and only
// spaces) removed and upper-cased, it is exactly "LAN".
bool IsLanConnection(std::wstring_view connType);
// The same rule for the field as the file holds it.
bool IsLanConnection(const FixedText<5>& connType);

// The update's one rule for a record: numbered by its position (from 1) and,
// when it is a LAN connection, given `hostAddress`, the DNS host name stored
// as an address field (once, for all the records). The update writes through
// it and the console program's plan shows it, so the two never disagree.
void UpdateRecord(ConnectionRecord& record, std::int16_t position,
                  const decltype(ConnectionRecord::Address)& hostAddress);
// The same on a copy, from the host name itself.
ConnectionRecord UpdatedRecord(const ConnectionRecord& record, std::int16_t position, std::wstring_view dnsHostName);

}  // namespace vek
