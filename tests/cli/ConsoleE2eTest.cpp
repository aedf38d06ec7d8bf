// VekDnsCmd.exe itself under Wine, as a script runs it: a program folder of its
// own (the program, VekDns.ini and, unless a test leaves it out, the stand-in
// VEK.dll), a VEK folder, standard output and error redirected to files, and the
// exit code. The connection files are made and read through the same VEK.dll,
// so that these tests hold for whatever format the stand-in is built or set to use
// (VEK_STANDIN_FORMAT).
#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ConnectionRecord.h"
#include "Fixtures.h"
#include "Handles.h"
#include "LibraryPin.h"
#include "Sha256.h"
#include "Utf8Text.h"

#undef DecryptFile
#undef EncryptFile

namespace {

namespace fs = std::filesystem;
using vektest::Utf8;

using Entry = long(__stdcall*)(const char*, const char*, const char*);

// The stand-in's two entries, loaded into the test's process.
struct Cipher {
  HMODULE library = LoadLibraryW(VEKDNS_CMD_CIPHER);
  Entry decrypt =
      library ? reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "DecryptFile"))) : nullptr;
  Entry encrypt =
      library ? reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "EncryptFile"))) : nullptr;
};

Cipher& TheCipher() {
  static Cipher cipher;
  return cipher;
}

struct Finished {
  DWORD exitCode = 999;
  std::string out, err;  // as written: UTF-8
  bool windowSeen = false;
};

class ConsoleProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TheCipher().decrypt && TheCipher().encrypt) << "the stand-in VEK.dll did not load";
    fs::create_directories(program());
    fs::create_directories(vek());
    fs::copy_file(VEKDNS_CMD_PROGRAM, program() / "VekDnsCmd.exe");
    fs::copy_file(VEKDNS_CMD_CIPHER, program() / "VEK.dll");
    WriteSettings(vektest::kTestKey);
    vektest::WriteBytes(vek() / "Vekconf.cfg", "configuración del VEK");
  }

  fs::path program() const { return folder.Path() / "programa"; }
  fs::path vek() const { return folder.Path() / "VEK"; }
  fs::path cfg() const { return vek() / "Vekconex.cfg"; }
  std::wstring vekText() const { return vek().wstring(); }

  void WriteSettings(const std::string& key) {
    vektest::WriteBytes(program() / "VekDns.ini",
                        "[VEK]\r\nDnsHostName=vek.empresa.es\r\nFileCipherKey=" + key + "\r\n");
  }

  // Encrypts `plaintext` into the connection file through the stand-in.
  void WriteConnections(const std::string& plaintext) {
    const fs::path plain = folder.Path() / "plano.bin";
    vektest::WriteBytes(plain, plaintext);
    TheCipher().encrypt(plain.string().c_str(), cfg().string().c_str(), vektest::kTestKey);
    fs::remove(plain);
    ASSERT_EQ(Decrypted(cfg()), plaintext);
  }

  std::string Decrypted(const fs::path& encrypted) {
    const fs::path plain = folder.Path() / "descifrado.bin";
    fs::remove(plain);
    TheCipher().decrypt(encrypted.string().c_str(), plain.string().c_str(), vektest::kTestKey);
    if (!fs::exists(plain)) return "";
    std::string bytes = vektest::ReadBytes(plain);
    fs::remove(plain);
    return bytes;
  }

  // Runs the program with `arguments`, its output in files; no window of its own
  // may appear while it runs, and it must end by itself.
  Finished Start(const std::wstring& arguments) {
    Finished run;
    // Files of their own for every run: nothing of an earlier run can be read for this one's.
    ++runs;
    const fs::path outPath = folder.Path() / ("salida-" + std::to_string(runs) + ".txt");
    const fs::path errPath = folder.Path() / ("errores-" + std::to_string(runs) + ".txt");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::wstring line = L"\"" + (program() / "VekDnsCmd.exe").wstring() + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        folder.Path().c_str(), &startup, &process);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) {
      ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
      return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
      run.windowSeen = run.windowSeen || HasWindow(process.dwProcessId);
      if (std::chrono::steady_clock::now() > deadline) {
        TerminateProcess(process.hProcess, 999);
        ADD_FAILURE() << "the program did not end by itself (a box waiting for an answer?)";
        break;
      }
    }
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.out = vektest::ReadBytes(outPath);
    run.err = vektest::ReadBytes(errPath);
    return run;
  }

  struct Search {
    DWORD processId;
    bool found;
  };
  static BOOL CALLBACK FindWindowOf(HWND window, LPARAM data) {
    auto* s = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == s->processId && IsWindowVisible(window)) s->found = true;
    return !s->found;
  }
  static bool HasWindow(DWORD processId) {
    Search search{processId, false};
    EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  std::wstring Folder() const { return L"\"" + vekText() + L"\""; }

  vektest::TempFolder folder;
  int runs = 0;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<vek::ConnectionRecord> Records() {
  return {vektest::SampleRecord(1, "LAN"), vektest::SampleRecord(2, "TCP"), vektest::SampleRecord(3, "lan")};
}

std::string Rewrite() {
  std::vector<vek::ConnectionRecord> records = Records();
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].Number = static_cast<std::int16_t>(i + 1);
    if (i != 1) records[i].Address.Store(L"vek.empresa.es");
  }
  return vektest::Plaintext(records);
}

TEST_F(ConsoleProgram, CheckApplyApplyAgainCheckAgain) {
  WriteConnections(vektest::Plaintext(Records()));
  const std::string original = vektest::ReadBytes(cfg());

  const Finished check = Start(L"comprobar " + Folder());
  EXPECT_EQ(check.exitCode, 2u) << check.err;
  EXPECT_EQ(vektest::ReadBytes(cfg()), original);
  // Redirected, the text is UTF-8, accents included.
  EXPECT_TRUE(Has(check.out, Utf8(L"Dirección actual"))) << check.out;
  EXPECT_TRUE(Has(check.out, "Conexiones: 3. Conexiones LAN: 2. Conexiones que cambian: 3.\r\n")) << check.out;

  const Finished apply = Start(L"aplicar " + Folder());
  EXPECT_EQ(apply.exitCode, 0u) << apply.err;
  EXPECT_EQ(Decrypted(cfg()), Rewrite());
  EXPECT_TRUE(apply.err.empty()) << apply.err;

  const std::string rewritten = vektest::ReadBytes(cfg());
  const Finished again = Start(L"aplicar " + Folder());
  EXPECT_EQ(again.exitCode, 0u) << again.err;
  EXPECT_TRUE(Has(again.out, "No hay nada que cambiar")) << again.out;
  EXPECT_EQ(vektest::ReadBytes(cfg()), rewritten) << "a second apply changed the file's bytes";

  const Finished checkAgain = Start(L"comprobar " + Folder() + L" --json");
  EXPECT_EQ(checkAgain.exitCode, 0u) << checkAgain.err;
  EXPECT_TRUE(Has(checkAgain.out, "\"outcome\":\"sinCambios\",\"exitCode\":0")) << checkAgain.out;
  EXPECT_FALSE(fs::exists(vek() / "Vekconex.tmp"));
}

TEST_F(ConsoleProgram, CopyThenRestoreBringsTheOriginalBack) {
  WriteConnections(vektest::Plaintext(Records()));
  const std::string original = vektest::ReadBytes(cfg());
  const Finished apply = Start(L"aplicar " + Folder() + L" --copia --json");
  ASSERT_EQ(apply.exitCode, 0u) << apply.err << apply.out;
  std::string copy;
  for (const auto& entry : fs::directory_iterator(vek())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Vekconex-", 0) == 0) copy = name;
  }
  ASSERT_EQ(copy.size(), std::string("Vekconex-20261218-174502.cfg").size()) << copy;
  EXPECT_TRUE(Has(apply.out, "\\\\" + copy + "\",\"recovered\":null,\"notices\":[],\"outcome\":\"hecho\""))
      << apply.out;
  EXPECT_EQ(vektest::ReadBytes(vek() / copy), original) << "the copy is not the file's bytes as they were";
  EXPECT_EQ(Decrypted(cfg()), Rewrite());

  const Finished restore = Start(L"restaurar " + Folder() + L" " + std::wstring(copy.begin(), copy.end()));
  EXPECT_EQ(restore.exitCode, 0u) << restore.err;
  EXPECT_EQ(Decrypted(cfg()), vektest::Plaintext(Records()));
  EXPECT_EQ(Start(L"comprobar " + Folder()).exitCode, 2u);
}

TEST_F(ConsoleProgram, WrongKeyChangesNothing) {
  WriteConnections(vektest::Plaintext(Records()));
  const std::string original = vektest::ReadBytes(cfg());
  WriteSettings("OtraClav");
  const Finished apply = Start(L"aplicar " + Folder());
  EXPECT_EQ(apply.exitCode, 1u) << apply.err;
  EXPECT_TRUE(Has(apply.err, "Ha ocurrido el siguiente error al leer el archivo de conexiones del VEK")) << apply.err;
  EXPECT_FALSE(Has(apply.out + apply.err, "OtraClav"));
  EXPECT_EQ(vektest::ReadBytes(cfg()), original);
  EXPECT_FALSE(fs::exists(vek() / "Vekconex.tmp"));
}

TEST_F(ConsoleProgram, MissingLibraryEndsWithoutAWindow) {
  WriteConnections(vektest::Plaintext(Records()));
  const std::string original = vektest::ReadBytes(cfg());
  fs::remove(program() / "VEK.dll");
  for (const wchar_t* command : {L"comprobar ", L"aplicar "}) {
    const Finished run = Start(command + Folder());
    EXPECT_EQ(run.exitCode, 1u) << run.err;
    EXPECT_EQ(run.err, Utf8(L"No se encuentra el archivo DLL de cifrado del VEK (VEK.dll).\r\n"));
    EXPECT_FALSE(run.windowSeen) << "a window appeared";
  }
  EXPECT_EQ(vektest::ReadBytes(cfg()), original);
}

TEST_F(ConsoleProgram, BadArgumentsReadNothing) {
  WriteConnections(vektest::Plaintext(Records()));
  const std::string original = vektest::ReadBytes(cfg());
  const struct {
    std::wstring arguments;
    std::string error;
  } cases[] = {
      {L"", Utf8(L"Falta la orden: comprobar, aplicar, restaurar o recuperar. Vea «VekDnsCmd --ayuda».\r\n")},
      {L"aplicar " + Folder() + L" --clave AbCdEfGh",
       Utf8(L"«--clave» no es una opción de la orden aplicar. Vea «VekDnsCmd --ayuda».\r\n")},
      {L"aplicar " + Folder() + L" --dns mal_nombre", ""},
  };
  for (const auto& c : cases) {
    const Finished run = Start(c.arguments);
    EXPECT_EQ(run.exitCode, 4u) << run.err;
    if (!c.error.empty()) {
      EXPECT_EQ(run.err, c.error);
    }
    EXPECT_FALSE(run.err.empty());
  }
  const Finished help = Start(L"/?");
  EXPECT_EQ(help.exitCode, 0u);
  EXPECT_TRUE(Has(help.out, Utf8(L"Códigos de salida:"))) << help.out;
  EXPECT_EQ(vektest::ReadBytes(cfg()), original);
}

std::wstring SumOf(const fs::path& path) {
  const vek::win32::KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  vek::Sha256 sum{};
  EXPECT_EQ(vek::win32::FileSha256(file, sum), 0u) << path;
  return vek::Sha256Text(sum);
}

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towupper(c));
  return text;
}

// The stand-in creates this file when it loads (VEK_STANDIN_LOADED), for the runs between.
class LoadMarker {
 public:
  explicit LoadMarker(fs::path path) : path_(std::move(path)) {
    SetEnvironmentVariableW(L"VEK_STANDIN_LOADED", path_.c_str());
  }
  ~LoadMarker() { SetEnvironmentVariableW(L"VEK_STANDIN_LOADED", nullptr); }
  LoadMarker(const LoadMarker&) = delete;
  LoadMarker& operator=(const LoadMarker&) = delete;
  bool Loaded() const { return fs::exists(path_); }
  void Clear() { fs::remove(path_); }

 private:
  fs::path path_;
};

// --biblioteca names a library that the search would never find: under a name
// of its own, in a folder of its own, with no VEK.dll beside the program.
// With its sum, in either case, it loads; relative, it is in the current folder.
TEST_F(ConsoleProgram, ANamedLibraryWithItsSumIsLoadedWhereTheSearchWouldNotLook) {
  WriteConnections(vektest::Plaintext(Records()));
  fs::remove(program() / "VEK.dll");
  fs::create_directories(folder.Path() / "cifrado");
  const fs::path library = folder.Path() / "cifrado" / "VEK-propia.dll";
  fs::copy_file(VEKDNS_CMD_CIPHER, library);
  const LoadMarker marker(folder.Path() / "cargada.txt");

  const Finished apply = Start(L"aplicar " + Folder() + L" --biblioteca \"" + library.wstring() + L"\" --huella " +
                               Upper(SumOf(library)));
  EXPECT_EQ(apply.exitCode, 0u) << apply.err;
  EXPECT_TRUE(marker.Loaded());
  EXPECT_EQ(Decrypted(cfg()), Rewrite());

  const Finished check = Start(L"comprobar " + Folder() + L" --biblioteca cifrado\\VEK-propia.dll --json");
  EXPECT_EQ(check.exitCode, 0u) << check.out;
  EXPECT_TRUE(Has(check.out, "\"outcome\":\"sinCambios\"")) << check.out;
}

// A sum that is not the library's loads nothing, not even the library's own
// start-up code, whether the library is named or found, and names both sums.
TEST_F(ConsoleProgram, AWrongSumLoadsNothingAndNamesBothSums) {
  WriteConnections(vektest::Plaintext(Records()));
  const std::string original = vektest::ReadBytes(cfg());
  const fs::path found = program() / "VEK.dll";
  const std::wstring actual = SumOf(found);
  std::wstring wrong = actual;
  wrong[0] = wrong[0] == L'0' ? L'1' : L'0';
  LoadMarker marker(folder.Path() / "cargada.txt");
  const std::string refusal = Utf8(L"La suma SHA-256 de la biblioteca de cifrado \u00AB" + found.wstring() +
                                   L"\u00BB es " + actual + L", no la que pide --huella, " + wrong +
                                   L": no se ha cargado. No se ha le\u00EDdo ni modificado nada.\r\n");
  for (const std::wstring& named : {std::wstring(), L" --biblioteca \"" + found.wstring() + L"\""}) {
    for (const std::wstring& command : {L"comprobar " + Folder(), L"aplicar " + Folder() + L" --copia",
                                        L"restaurar " + Folder() + L" copia.cfg", L"recuperar " + Folder()}) {
      const Finished run = Start(command + named + L" --huella " + Upper(wrong));
      EXPECT_EQ(run.exitCode, 1u) << Utf8(command) << run.err;
      EXPECT_EQ(run.err, refusal) << Utf8(command);
    }
  }
  EXPECT_FALSE(marker.Loaded()) << "the library was loaded";
  EXPECT_EQ(vektest::ReadBytes(cfg()), original);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(vek())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names.size(), 2u) << testing::PrintToString(names);

  // The marker does tell: with the right sum the library loads.
  const Finished right = Start(L"comprobar " + Folder() + L" --huella " + actual);
  EXPECT_EQ(right.exitCode, 2u) << right.err;
  EXPECT_TRUE(marker.Loaded());
}

TEST_F(ConsoleProgram, ANamedLibraryThatIsNotThereOrASumThatIsNoSumIsNamed) {
  WriteConnections(vektest::Plaintext(Records()));
  const fs::path missing = folder.Path() / "no-existe" / "VEK.dll";
  const Finished run = Start(L"aplicar " + Folder() + L" --biblioteca \"" + missing.wstring() + L"\"");
  EXPECT_EQ(run.exitCode, 1u) << run.err;
  EXPECT_EQ(run.err, Utf8(L"No se encuentra la biblioteca de cifrado \u00AB" + missing.wstring() +
                          L"\u00BB que nombra --biblioteca. No se ha le\u00EDdo ni modificado nada.\r\n"));
  const Finished bad = Start(L"aplicar " + Folder() + L" --huella 12345");
  EXPECT_EQ(bad.exitCode, 4u) << bad.err;
  EXPECT_EQ(bad.err, Utf8(L"La opci\u00F3n --huella no es v\u00E1lida: \u00AB12345\u00BB no son las 64 cifras "
                          L"hexadecimales (de 0 a 9 y de la A a la F) de una suma SHA-256. Vea \u00ABVekDnsCmd "
                          L"--ayuda\u00BB.\r\n"));
}

// What registrar writes, read back as the Event Viewer reads it. Wine's event
// log keeps no events, so those are not read back; its registry is real.
class EventSourceKey {
 public:
  static constexpr wchar_t kPath[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\VekDns";
  EventSourceKey() { Remove(); }
  ~EventSourceKey() { Remove(); }
  EventSourceKey(const EventSourceKey&) = delete;
  EventSourceKey& operator=(const EventSourceKey&) = delete;

  bool Exists() const {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  // The value's type and bytes; type REG_NONE when there is none.
  std::pair<DWORD, std::string> Value(const wchar_t* name) const {
    DWORD type = REG_NONE;
    std::string bytes(1024, '\0');
    DWORD size = static_cast<DWORD>(bytes.size());
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kPath, name, RRF_RT_ANY | RRF_NOEXPAND, &type, bytes.data(), &size) !=
        ERROR_SUCCESS) {
      return {REG_NONE, ""};
    }
    bytes.resize(size);
    return {type, bytes};
  }

 private:
  static void Remove() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, kPath); }
};

TEST_F(ConsoleProgram, RegistrarMakesTheProgramTheSourceOfTheEventsTexts) {
  // Both rounds of these tests run at once, each from its own folder: one registers.
  if (vektest::BareStandIn()) GTEST_SKIP() << "registrar does not reach the library";
  const EventSourceKey key;
  ASSERT_FALSE(key.Exists());
  const std::wstring programFile = (program() / "VekDnsCmd.exe").wstring();
  for (int time = 1; time <= 2; ++time) {  // once more over what is there
    const Finished run = Start(L"registrar");
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.out, Utf8(L"Se ha registrado el origen de eventos VekDns: el Visor de eventos mostrar\u00E1 los "
                            L"eventos de VekDnsCmd del registro Aplicaci\u00F3n con los textos de \u00AB" +
                            programFile + L"\u00BB.\r\n"));
    EXPECT_EQ(run.err, "");
  }
  const auto [fileType, file] = key.Value(L"EventMessageFile");
  EXPECT_EQ(fileType, static_cast<DWORD>(REG_EXPAND_SZ));
  const std::wstring fileText(reinterpret_cast<const wchar_t*>(file.data()), file.size() / sizeof(wchar_t));
  EXPECT_EQ(fileText, programFile + L'\0');
  const auto [typesType, types] = key.Value(L"TypesSupported");
  EXPECT_EQ(typesType, static_cast<DWORD>(REG_DWORD));
  ASSERT_EQ(types.size(), sizeof(DWORD));
  DWORD supported = 0;
  std::memcpy(&supported, types.data(), sizeof supported);
  EXPECT_EQ(supported, 7u);

  // Runs with the source registered end as they did without it.
  WriteConnections(vektest::Plaintext(Records()));
  EXPECT_EQ(Start(L"comprobar " + Folder()).exitCode, 2u);

  const Finished extra = Start(L"registrar " + Folder());
  EXPECT_EQ(extra.exitCode, 4u) << extra.err;
}

}  // namespace
