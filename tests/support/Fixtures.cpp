#include "Fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "AnsiText.h"
#include "StandInCipher.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vektest {

TempFolder::TempFolder() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  // create_directory returns false when the name is already taken, so another is drawn; other
  // errors throw and end the loop.
  do {
    path_ = base / ("vekdns-test-" + std::to_string(random()));
  } while (!std::filesystem::create_directory(path_));
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

vek::ConnectionRecord SampleRecord(int index, std::string_view connType) {
  vek::ConnectionRecord r;
  const std::wstring n = std::to_wstring(index);
  // Numbers start above 100, so renumbering shows: index 3 gives 103, which an update turns into
  // its position.
  r.Number = static_cast<std::int16_t>(100 + index);
  r.Aux1 = static_cast<std::uint16_t>(0x0100 + index);
  r.ConnType.Store(vek::FromAnsi(connType));
  r.Text1.Store(L"Sucursal " + n);
  r.Text2.Store(L"Usuario " + n);
  r.Address.Store(L"10.0.0." + n);
  r.Aux2 = static_cast<std::uint16_t>(0x0200 + index);
  r.Aux3 = static_cast<std::uint16_t>(0x0300 + index);
  r.Aux4 = static_cast<std::uint16_t>(0x8400 + index);
  r.Text3.Store(L"Dirección " + n);
  r.Text4.Store(L"Texto cuatro " + n);
  r.Text5.Store(L"Texto cinco " + n);
  return r;
}

std::string PlantedRecords() {
  std::vector<vek::ConnectionRecord> records;
  for (int i = 1; i <= 3; ++i) {
    vek::ConnectionRecord r = SampleRecord(i, "LAN");
    r.Address.Store(L"evil.attacker.example");
    records.push_back(r);
  }
  return Plaintext(records);
}

std::string ReadBytes(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string PackageSource(std::string_view name) {
  // Under Windows the folder is read wide: the narrow environment is in the
  // ANSI code page, which cannot hold every name a folder may have.
#ifdef _WIN32
  const wchar_t* folder = _wgetenv(L"VEKDNS_PACKAGE_SOURCES");
#else
  const char* folder = std::getenv("VEKDNS_PACKAGE_SOURCES");
#endif
  if (!folder || !*folder) return {};
  return ReadBytes(std::filesystem::path(folder) / std::filesystem::path(std::string(name)));
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {


// An empty value removes the variable. On Windows this call does not update the copy that getenv
// reads.
void SetSetting(const char* name, const std::string& value) {
#ifdef _WIN32
  SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
#else
  if (value.empty()) {
    unsetenv(name);
  } else {
    setenv(name, value.c_str(), 1);
  }
#endif
}

// Fails the test when the stand-in's form is not one it knows: a misspelt
// setting must not let the tests run in a form nobody asked for.
bool KnownFormat() {
  if (standin::CurrentFormat() != standin::Format::Unknown) return true;
  ADD_FAILURE() << "VEK_STANDIN_FORMAT=" << standin::Setting("VEK_STANDIN_FORMAT") << " is neither tagged nor bare";
  return false;
}

}  // namespace

bool BareStandIn() { return KnownFormat() && standin::CurrentFormat() == standin::Format::Bare; }

std::string StandInFormatName() {
  switch (standin::CurrentFormat()) {
    case standin::Format::Tagged: return "tagged";
    case standin::Format::Bare: return "bare";
    case standin::Format::Unknown: break;
  }
  return standin::Setting("VEK_STANDIN_FORMAT");
}

std::string Sealed(std::string_view plaintext) {
  // The result is ignored: an unknown form marks the test as failed, but sealing still goes on.
  KnownFormat();
  return standin::Seal(plaintext, kTestKey, 42);
}

std::string Unsealed(const std::filesystem::path& encryptedFile) {
  const auto plain = standin::Open(ReadBytes(encryptedFile), kTestKey);
  // The failure is recorded here, and the empty string returned lets the caller's comparisons
  // continue.
  if (!plain) {
    ADD_FAILURE() << encryptedFile.string() << " does not decrypt in the " << StandInFormatName() << " form";
    return {};
  }
  return *plain;
}

void WriteConnectionFile(const TempFolder& folder, std::string_view plaintext) {
  WriteBytes(folder.File("Vekconex.cfg"), Sealed(plaintext));
}

StandInFault::StandInFault(const std::string& fault) {
  // The serial makes each setting new to the stand-in, which then counts its calls afresh.
  static int serial = 0;
  // Setting "encrypt-none@2" twice gives "encrypt-none@2;1" and then "encrypt-none@2;2".
  SetSetting("VEK_STANDIN_FAULT", fault + ";" + std::to_string(++serial));
}

// Clears the setting rather than restoring an earlier one, so an inner fault would end an outer
// one too.
StandInFault::~StandInFault() { SetSetting("VEK_STANDIN_FAULT", ""); }

// The old form is saved in the initializer, before the body overwrites it, so these objects can be
// nested.
StandInFormat::StandInFormat(const std::string& format) : previous_(standin::Setting("VEK_STANDIN_FORMAT")) {
  SetSetting("VEK_STANDIN_FORMAT", format);
}

StandInFormat::~StandInFormat() { SetSetting("VEK_STANDIN_FORMAT", previous_); }

}  // namespace vektest
