// VekDnsCmd.exe itself under Wine, as a script runs it (ConsoleProgram.h):
// check, apply, copy and restore, a wrong key, no library, a bad command line,
// the run's record and the summary of many.
#include <cstdio>
#include <cwchar>

#include <cstring>

#include "CliTexts.h"
#include "ConsoleProgram.h"
#include "Handles.h"
#include "Holder.h"
#include "JsonReader.h"
#include "LibraryPin.h"
#include "Sha256.h"
#include "Win32Ledger.h"

#include <sddl.h>

namespace consoletest {
namespace {

// The computer's name as the test's own process finds it.
std::wstring ThisComputer() {
  // The extra element holds the terminator. On success GetComputerNameW sets size to the length
  // without it, so the string is built to the exact length; on failure the result is empty.
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &size) ? std::wstring(name, size) : L"";
}

// Every field has a fixed width, is padded with zeros and goes from year down to second. Two such
// texts therefore compare as strings in the order of their times, which RecordOfARealRun relies
// on.
std::wstring UtcNow() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  // The text is 20 characters long, so 32 leaves room for it and its terminator.
  wchar_t text[32];
  // The test's own formatting, not the program's.
  const int n = std::swprintf(text, 32, L"%04u-%02u-%02uT%02u:%02u:%02uZ", now.wYear, now.wMonth, now.wDay, now.wHour,
                              now.wMinute, now.wSecond);
  return std::wstring(text, static_cast<std::size_t>(n));
}

// The lines of a record file, each without its CR LF; a line that does not
// end so is kept whole, to fail what checks it.
std::vector<std::string> RecordLines(const std::string& bytes) {
  std::vector<std::string> lines;
  // The text "a\r\nb\r\n" gives "a" and "b": after the last CR LF, at equals the size and the loop
  // ends without adding an empty line. An empty file gives no lines, while a blank line in the
  // middle is kept as an empty one.
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(at));
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// An absent member and a JSON null come back as marker texts that differ from each other, so a
// failed comparison shows which of the two it was and no null pointer is followed.
std::wstring Field(const vek::cli::JsonValue& object, const wchar_t* name) {
  const vek::cli::JsonValue* member = object.Member(name);
  return member == nullptr ? L"(none)" : member->kind == vek::cli::JsonValue::Kind::Null ? L"(null)" : member->text;
}

TEST_F(ConsoleProgram, CheckApplyApplyAgainCheckAgain) {
  WriteConnections(vektest::Plaintext(Records()));
  const std::string original = vektest::ReadBytes(cfg());

  const Finished check = Start(L"comprobar " + Folder());
  // Exit code 2 means that the check found changes still to be made, not that it failed; once they
  // are applied the same command ends with 0.
  EXPECT_EQ(check.exitCode, 2u) << check.err;
  EXPECT_EQ(vektest::ReadBytes(cfg()), original);
  // Redirected, the text is UTF-8, accents included.
  EXPECT_TRUE(Has(check.out, Utf8(L"Dirección actual"))) << check.out;
  EXPECT_TRUE(Has(check.out, "Conexiones: 3. Conexiones LAN: 2. Conexiones que cambian: 3.\r\n")) << check.out;

  const Finished apply = Start(L"aplicar " + Folder());
  EXPECT_EQ(apply.exitCode, 0u) << apply.err;
  // The comparison is made on the decrypted text, so it tests what the connections now say and not
  // how they were encrypted.
  EXPECT_EQ(Decrypted(cfg()), Rewrite());
  EXPECT_TRUE(apply.err.empty()) << apply.err;

  // These bytes are taken after the first apply. Comparing them raw, not decrypted, also catches a
  // second apply that writes the same connections again in other bytes.
  const std::string rewritten = vektest::ReadBytes(cfg());
  const Finished again = Start(L"aplicar " + Folder());
  EXPECT_EQ(again.exitCode, 0u) << again.err;
  EXPECT_TRUE(Has(again.out, "No hay nada que cambiar")) << again.out;
  EXPECT_EQ(vektest::ReadBytes(cfg()), rewritten) << "a second apply changed the file's bytes";

  const Finished checkAgain = Start(L"comprobar " + Folder() + L" --json");
  EXPECT_EQ(checkAgain.exitCode, 0u) << checkAgain.err;
  EXPECT_TRUE(Has(checkAgain.out, "\"outcome\":\"sinCambios\",\"exitCode\":0")) << checkAgain.out;
  // Neither apply may leave its temporary file beside the connections.
  EXPECT_FALSE(fs::exists(vek() / "Vekconex.tmp"));
}

TEST_F(ConsoleProgram, CopyThenRestoreBringsTheOriginalBack) {
  WriteConnections(vektest::Plaintext(Records()));
  const std::string original = vektest::ReadBytes(cfg());
  const Finished apply = Start(L"aplicar " + Folder() + L" --copia --json");
  ASSERT_EQ(apply.exitCode, 0u) << apply.err << apply.out;
  std::string copy;
  // The copy's name contains the moment it was made, so the test has to look for it. The hyphen in
  // the prefix keeps Vekconex.cfg itself from matching.
  for (const auto& entry : fs::directory_iterator(vek())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Vekconex-", 0) == 0) copy = name;
  }
  // The sample name serves for its length alone, 28 characters. If no copy was found the name is
  // empty and the test stops here, before it builds paths from it.
  ASSERT_EQ(copy.size(), std::string("Vekconex-20261218-174502.cfg").size()) << copy;
  // The literal's four backslashes are two in the output, which is one backslash escaped as JSON.
  // The match therefore covers the end of the copy's full path, its closing quote and the members
  // that follow it.
  EXPECT_TRUE(Has(apply.out, "\\\\" + copy + "\",\"recovered\":null,\"notices\":[],\"outcome\":\"hecho\""))
      << apply.out;
  EXPECT_EQ(vektest::ReadBytes(vek() / copy), original) << "the copy is not the file's bytes as they were";
  EXPECT_EQ(Decrypted(cfg()), Rewrite());

  // The copy is given by its bare name and is looked for in the folder named before it. Widening
  // it one character at a time is enough for an ASCII name.
  const Finished restore = Start(L"restaurar " + Folder() + L" " + std::wstring(copy.begin(), copy.end()));
  EXPECT_EQ(restore.exitCode, 0u) << restore.err;
  EXPECT_EQ(Decrypted(cfg()), vektest::Plaintext(Records()));
  // With the original connections back, the changes are pending again, so the check returns to 2.
  EXPECT_EQ(Start(L"comprobar " + Folder()).exitCode, 2u);
}

// The file's sum, beside the one of bytes below.
using consoletest::SumOf;

// The SHA-256 of `bytes` in lower-case hexadecimal, as the record keeps it.
std::wstring SumOf(const std::string& bytes) {
  vek::Sha256 sum{};
  EXPECT_EQ(vek::win32::BytesSha256(bytes.data(), bytes.size(), sum), 0u);
  return vek::Sha256Text(sum);
}

std::wstring RegistryText(const std::wstring& key, const wchar_t* name) {
  wchar_t value[1024];
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return L"(none)";
  }
  return value;
}

std::uint64_t RegistryNumber(const std::wstring& key, const wchar_t* name) {
  std::uint64_t value = 0;
  DWORD size = sizeof value;
  RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_QWORD, nullptr, &value, &size);
  return value;
}

// What aplicar --copia wrote is in the registry, read back as the system
// gives it; and restaurar --ultima takes the copy recorded there, not a newer
// one that someone who may write in VEK's folder put there.
TEST_F(ConsoleProgram, RestoreNewestTakesTheRecordedCopyNotAPlantedNewerOne) {
  WriteConnections(vektest::Plaintext(Records()));
  const std::string original = vektest::ReadBytes(cfg());
  const Finished apply = Start(L"aplicar " + Folder() + L" --copia");
  ASSERT_EQ(apply.exitCode, 0u) << apply.err << apply.out;
  EXPECT_FALSE(Has(apply.out, "Aviso:")) << apply.out;
  std::string copy;
  for (const auto& entry : fs::directory_iterator(vek())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Vekconex-", 0) == 0) copy = name;
  }
  ASSERT_FALSE(copy.empty());

  const std::string folderAnsi = vek().string();
  const std::wstring key = std::wstring(vek::kLedgerFolders) + L"\\" + vek::LedgerFolderKey(folderAnsi);
  const std::string written = vektest::ReadBytes(cfg());
  EXPECT_EQ(RegistryText(key, L"sha256"), SumOf(written));
  EXPECT_EQ(RegistryNumber(key, L"tamano"), written.size());
  EXPECT_EQ(RegistryText(key, L"operacion"), L"actualizar");
  EXPECT_EQ(RegistryText(key, L"dnsLan"), L"vek.empresa.es");
  EXPECT_EQ(RegistryText(key, L"equipo"), ThisComputer());
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(cfg().c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(RegistryNumber(key, L"ultimaEscritura"),
            (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime);
  EXPECT_NE(RegistryNumber(key, L"indice"), 0u);
  // HKLM\SOFTWARE\VekDns lets only SYSTEM and Administrators write, as the program made it.
  {
    HKEY root = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, vek::kLedgerKey, 0, READ_CONTROL, &root), ERROR_SUCCESS);
    DWORD size = 0;
    RegGetKeySecurity(root, DACL_SECURITY_INFORMATION, nullptr, &size);
    std::vector<unsigned char> descriptor(size);
    ASSERT_EQ(RegGetKeySecurity(root, DACL_SECURITY_INFORMATION, descriptor.data(), &size), ERROR_SUCCESS);
    RegCloseKey(root);
    wchar_t* text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, &text, nullptr));
    // Windows gives the key the program's own list, D:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)(A;OICI;KR;;;BU);
    // Wine keeps its own for every key, D:(A;CIIO;GR;;;BU)(A;;KA;;;BA). Either way
    // only SYSTEM and Administrators may write: every other entry reads.
    const std::wstring dacl = text;
    LocalFree(text);
    ASSERT_EQ(dacl.rfind(L"D:", 0), 0u) << Utf8(dacl);
    for (std::size_t open = dacl.find(L'('); open != std::wstring::npos; open = dacl.find(L'(', open + 1)) {
      const std::wstring ace = dacl.substr(open + 1, dacl.find(L')', open) - open - 1);
      const std::wstring sid = ace.substr(ace.rfind(L';') + 1);
      const std::size_t rights = ace.find(L';', ace.find(L';') + 1) + 1;
      const std::wstring access = ace.substr(rights, ace.find(L';', rights) - rights);
      EXPECT_TRUE(sid == L"SY" || sid == L"BA" || access == L"GR" || access == L"KR") << Utf8(dacl);
    }
  }
  // The program's own reader gives the same, as detection will read it.
  const std::optional<vek::RecordedFile> last = vek::Win32Ledger().LastFile(folderAnsi);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(std::wstring(last->sha256.begin(), last->sha256.end()), SumOf(written));
  EXPECT_EQ(last->size, written.size());
  EXPECT_EQ(last->lastWrite, RegistryNumber(key, L"ultimaEscritura"));
  EXPECT_EQ(last->operation, "actualizar");
  EXPECT_EQ(last->lanHost, L"vek.empresa.es");
  EXPECT_EQ(last->computer, ThisComputer());
  EXPECT_EQ(last->time.size(), 20u);
  // The program's own reader gives the copy with the sum of the file as it was.
  const std::vector<vek::RecordedCopy> copies = vek::Win32Ledger().Copies(folderAnsi);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].name, copy);
  EXPECT_EQ(std::wstring(copies[0].sha256.begin(), copies[0].sha256.end()), SumOf(original));
  EXPECT_EQ(copies[0].of, vek::CopyOf::GoodFile);

  // Valid ciphertext of other connections, under the newest name there can be.
  std::vector<vek::ConnectionRecord> others = Records();
  others[0].Address.Store(L"evil.attacker.example");
  Encrypt(vektest::Plaintext(others), vek() / "Vekconex-99991231-235959.cfg");
  const Finished restore = Start(L"restaurar " + Folder() + L" --ultima");
  ASSERT_EQ(restore.exitCode, 0u) << restore.err << restore.out;
  EXPECT_TRUE(Has(restore.out, copy)) << restore.out;
  EXPECT_TRUE(Has(restore.out, "Aviso: «" + vek().string() + "\\Vekconex-99991231-235959.cfg» tiene nombre de copia"))
      << restore.out;
  EXPECT_EQ(vektest::ReadBytes(cfg()), original);
  EXPECT_EQ(RegistryText(key, L"operacion"), L"restaurar");
  EXPECT_EQ(RegistryText(key, L"sha256"), SumOf(original));

  // The recorded copy put aside and a link to it in its place: the same bytes,
  // but not the folder's own file (Wine follows the link whatever the flags:
  // its final path tells). Refused, nothing changed.
  const fs::path aside = folder.Path() / "apartada.cfg";
  fs::rename(vek() / copy, aside);
  ASSERT_TRUE(vektest::MakeUnixLinks({{(vek() / copy).wstring(), aside.wstring()}}));
  const Finished linked = Start(L"restaurar " + Folder() + L" --ultima --json");
  EXPECT_EQ(linked.exitCode, 1u) << linked.out;
  EXPECT_TRUE(Has(linked.out, "\"reason\":\"copiaAlterada\"")) << linked.out;
  EXPECT_EQ(vektest::ReadBytes(cfg()), original);
  EXPECT_EQ(vektest::ReadBytes(aside), original);

  // With the recorded copy gone, the planted one alone is refused, and nothing changes.
  ASSERT_TRUE(vektest::RemoveTree((vek() / copy).wstring()));
  const Finished alone = Start(L"restaurar " + Folder() + L" --ultima --json");
  EXPECT_EQ(alone.exitCode, 1u) << alone.out;
  EXPECT_TRUE(Has(alone.out, "\"reason\":\"sinCopiaRegistrada\"")) << alone.out;
  EXPECT_EQ(vektest::ReadBytes(cfg()), original);
}

// detectar, as Intune's and Configuration Manager's detection run it: nothing
// before aplicar, one line after, the same while VEK holds the file with no
// sharing (by the listing's size and time), nothing once the file was changed
// by hand; always exit code 0, never a word on standard error, and nothing
// left in VEK's folder. Without VEK.dll: it loads none.
TEST_F(ConsoleProgram, DetectarTellsTheChangeInPlaceWithoutTheLibrary) {
  WriteConnections(vektest::Plaintext(Records()));
  const auto entries = [this] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(vek())) names.insert(entry.path().filename().string());
    return names;
  };
  const std::set<std::string> vekFiles = {"Vekconex.cfg", "Vekconf.cfg"};
  const auto detect = [&](const char* what) {
    SCOPED_TRACE(what);
    const Finished run = Start(L"detectar " + Folder());
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(entries(), vekFiles);
    return run.out;
  };
  EXPECT_EQ(detect("before aplicar"), "");

  const Finished apply = Start(L"aplicar " + Folder());
  ASSERT_EQ(apply.exitCode, 0u) << apply.err << apply.out;
  const std::string written = vektest::ReadBytes(cfg());
  fs::remove(program() / "VEK.dll");
  const std::string after = detect("after aplicar");
  EXPECT_EQ(after.rfind("Conforme: el archivo de conexiones «" + cfg().string() + "» tiene el DNS vek.empresa.es", 0),
            0u)
      << after;
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after.find("\r\n"), after.size() - 2) << "not one line: " << after;
  EXPECT_EQ(Start(L"detectar " + Folder() + L" --dns otro.empresa.es").out, "");
  {
    vektest::Holder holder(L"hold_file.exe", cfg().wstring());
    ASSERT_TRUE(holder.Started());
    ASSERT_EQ(CreateFileW(cfg().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE)
        << "the file is not held";
    const std::string held = detect("while held");
    EXPECT_TRUE(Has(held, "está abierto por otro programa y se ha comprobado por su tamaño y su fecha")) << held;
  }
  EXPECT_EQ(vektest::ReadBytes(cfg()), written);

  // Changed by hand: other connections, encrypted in its place.
  std::vector<vek::ConnectionRecord> others = Records();
  others[0].Address.Store(L"10.9.9.9");
  WriteConnections(vektest::Plaintext(others));
  EXPECT_EQ(detect("after a change by hand"), "");
  vektest::Holder holder(L"hold_file.exe", cfg().wstring());
  ASSERT_TRUE(holder.Started());
  EXPECT_EQ(detect("changed, and held"), "");
}

TEST_F(ConsoleProgram, WrongKeyChangesNothing) {
  WriteConnections(vektest::Plaintext(Records()));
  const std::string original = vektest::ReadBytes(cfg());
  // The settings are replaced after the connections were encrypted, so the key they now hold no
  // longer fits the file.
  WriteSettings("OtraClav");
  const Finished apply = Start(L"aplicar " + Folder());
  EXPECT_EQ(apply.exitCode, 1u) << apply.err;
  EXPECT_TRUE(Has(apply.err, "Ha ocurrido el siguiente error al leer el archivo de conexiones del VEK")) << apply.err;
  // The key from the settings must not be repeated on either stream, even when it is the cause of
  // the error.
  EXPECT_FALSE(Has(apply.out + apply.err, "OtraClav"));
  EXPECT_EQ(vektest::ReadBytes(cfg()), original);
  EXPECT_FALSE(fs::exists(vek() / "Vekconex.tmp"));
}

// No work folder of a run is left in `folder`.
bool NoWorkFolder(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("VekDns-", 0) == 0) return false;
  }
  return true;
}

// The host name is looked up through the system's resolver, in wine-run's
// network namespace: localhost resolves from the hosts file, a name under
// .invalid does not, and no query leaves the machine.
TEST_F(ConsoleProgram, TheHostNameIsLookedUpAsVekWill) {
  WriteConnections(vektest::Plaintext(Records()));
  const std::string original = vektest::ReadBytes(cfg());

  const Finished resolves = Start(L"comprobar " + Folder() + L" --dns localhost");
  EXPECT_EQ(resolves.exitCode, 2u) << resolves.err;
  EXPECT_TRUE(Has(resolves.out, Utf8(L"DNS: localhost\r\nResolución: localhost se resuelve en "))) << resolves.out;
  EXPECT_TRUE(Has(resolves.out, "127.0.0.1")) << resolves.out;
  EXPECT_TRUE(Has(resolves.out, "ninguna de las direcciones LAN actuales")) << resolves.out;

  const Finished json = Start(L"comprobar " + Folder() + L" --dns nohay.invalid --json");
  EXPECT_EQ(json.exitCode, 2u) << json.err;
  EXPECT_TRUE(Has(json.out, "\"resolved\":{\"waived\":false,\"resolves\":false,\"addresses\":[],\"why\":")) << json.out;

  const Finished refused = Start(L"aplicar " + Folder() + L" --dns nohay.invalid");
  EXPECT_EQ(refused.exitCode, 6u) << refused.err;
  EXPECT_TRUE(Has(refused.err, Utf8(L"El nombre nohay.invalid no se resuelve en este equipo ("))) << refused.err;
  EXPECT_EQ(vektest::ReadBytes(cfg()), original);
  EXPECT_TRUE(NoWorkFolder(vek()));

  const Finished waived = Start(L"aplicar " + Folder() + L" --dns nohay.invalid --sin-comprobar-dns");
  EXPECT_EQ(waived.exitCode, 0u) << waived.err;
  EXPECT_TRUE(Has(waived.out, "(--sin-comprobar-dns)")) << waived.out;
}

// A program started from VEK's folder, a copy of a program that only waits
// named Vek.exe, stops aplicar, which names it with its process id; one in a
// folder whose name only begins like VEK's does not.
TEST_F(ConsoleProgram, NothingChangesWhileAProgramRunsFromVeksFolder) {
  WriteConnections(vektest::Plaintext(Records()));
  const std::string original = vektest::ReadBytes(cfg());
  const auto startCopy = [](const fs::path& folder, PROCESS_INFORMATION& started) {
    fs::create_directories(folder);
    fs::copy_file(VEKDNS_WAITER_PROGRAM, folder / "Vek.exe", fs::copy_options::overwrite_existing);
    std::wstring line = L"\"" + (folder / "Vek.exe").wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    return CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                          &started) != FALSE;
  };
  const auto end = [](PROCESS_INFORMATION& started) {
    TerminateProcess(started.hProcess, 0);
    WaitForSingleObject(started.hProcess, 10000);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
  };

  PROCESS_INFORMATION beside{};
  ASSERT_TRUE(startCopy(folder.Path() / "VEKviejo", beside));
  PROCESS_INFORMATION open{};
  ASSERT_TRUE(startCopy(vek() / "bin", open));
  const Finished refused = Start(L"aplicar " + Folder());
  EXPECT_EQ(refused.exitCode, 6u) << refused.err;
  const std::string named = Utf8(L"«" + (vek() / "bin" / "Vek.exe").wstring() + L"» (proceso ") +
                            std::to_string(open.dwProcessId) + ")";
  EXPECT_TRUE(Has(refused.err, named)) << refused.err << "\nnot: " << named;
  EXPECT_FALSE(Has(refused.err, "VEKviejo")) << refused.err;
  const Finished json = Start(L"aplicar " + Folder() + L" --json");
  EXPECT_EQ(json.exitCode, 6u);
  EXPECT_TRUE(Has(json.out, "\"reason\":\"vekAbierto\"")) << json.out;
  EXPECT_EQ(vektest::ReadBytes(cfg()), original);
  EXPECT_TRUE(NoWorkFolder(vek()));
  end(open);

  const Finished closed = Start(L"aplicar " + Folder());
  EXPECT_EQ(closed.exitCode, 0u) << closed.err;
  EXPECT_EQ(Decrypted(cfg()), Rewrite());
  end(beside);
}

TEST_F(ConsoleProgram, MissingLibraryEndsWithoutAWindow) {
  WriteConnections(vektest::Plaintext(Records()));
  const std::string original = vektest::ReadBytes(cfg());
  fs::remove(program() / "VEK.dll");
  for (const wchar_t* command : {L"comprobar ", L"aplicar "}) {
    const Finished run = Start(command + Folder());
    EXPECT_EQ(run.exitCode, 1u) << run.err;
    // The whole of standard error is compared, so nothing may be added to this one line.
    EXPECT_EQ(run.err, Utf8(L"No se encuentra el archivo DLL de cifrado del VEK (VEK.dll).\r\n"));
    // A script has nobody to close a message box, so the error must be told by text and exit code
    // alone.
    EXPECT_FALSE(run.windowSeen) << "a window appeared";
  }
  // With --json the failure must also be described on standard output, by an outcome and a reason
  // that a script can tell apart without reading the message.
  const Finished json = Start(L"aplicar " + Folder() + L" --json");
  EXPECT_EQ(json.exitCode, 1u);
  EXPECT_TRUE(Has(json.out, "\"outcome\":\"fallido\"")) << json.out;
  EXPECT_TRUE(Has(json.out, "\"reason\":\"bibliotecaNoEncontrada\"")) << json.out;
  EXPECT_EQ(vektest::ReadBytes(cfg()), original);
}

TEST_F(ConsoleProgram, BadArgumentsReadNothing) {
  WriteConnections(vektest::Plaintext(Records()));
  const std::string original = vektest::ReadBytes(cfg());
  const struct {
    std::wstring arguments;
    std::string error;
  } cases[] = {
      {L"", Utf8(L"Falta la orden: comprobar, aplicar, restaurar, recuperar, detectar, resumen, registrar o buscar. "
                 L"Vea «VekDnsCmd --ayuda».\r\n")},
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

// A real run's record: one line, ASCII, CR LF, with who ran it, where and
// when as the system says, the same that --json gives; then resumen on it.
TEST_F(ConsoleProgram, RecordOfARealRun) {
  WriteConnections(vektest::Plaintext(Records()));
  fs::create_directories(folder.Path() / "registros");
  const fs::path record = folder.Path() / "registros" / "PC.jsonl";
  const std::wstring recordFile = L" --registro \"" + record.wstring() + L"\"";
  const std::wstring before = UtcNow();
  const Finished apply = Start(L"aplicar " + Folder() + L" --copia" + recordFile);
  const std::wstring after = UtcNow();
  ASSERT_EQ(apply.exitCode, 0u) << apply.err;
  const std::string bytes = vektest::ReadBytes(record);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  for (const char c : bytes) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << bytes;
  std::cout << "record: " << bytes;
  ASSERT_EQ(RecordLines(bytes).size(), 1u) << bytes;
  const auto line = vek::cli::ReadJson(RecordLines(bytes)[0]);
  ASSERT_TRUE(line) << bytes;
  EXPECT_EQ(Field(*line, L"computer"), ThisComputer());
  wchar_t user[256];
  DWORD userSize = 256;
  ASSERT_TRUE(GetUserNameW(user, &userSize));
  const std::wstring account = Field(*line, L"account");
  EXPECT_EQ(account.substr(account.find(L'\\') + 1), std::wstring(user)) << Utf8(account);
  EXPECT_GE(Field(*line, L"time"), before);
  EXPECT_LE(Field(*line, L"time"), after);
  EXPECT_EQ(Field(*line, L"version"), VEKDNS_PROJECT_VERSION);
  EXPECT_EQ(Field(*line, L"command"), L"aplicar");
  EXPECT_EQ(Field(*line, L"folder"), vekText());
  EXPECT_EQ(Field(*line, L"outcome"), L"hecho");
  EXPECT_EQ(Field(*line, L"reason"), L"hecho");
  EXPECT_EQ(line->Member(L"exitCode")->Integer(), 0);
  EXPECT_EQ(line->Member(L"records")->Integer(), 3);
  EXPECT_EQ(line->Member(L"lanRecords")->Integer(), 2);
  EXPECT_EQ(line->Member(L"changes")->Integer(), 3);
  EXPECT_TRUE(fs::exists(fs::path(Field(*line, L"copy"))));
  EXPECT_FALSE(Has(bytes, vektest::kTestKey));

  // --json says the same of the run, and the record follows it.
  const Finished check = Start(L"comprobar " + Folder() + L" --json" + recordFile);
  EXPECT_EQ(check.exitCode, 0u) << check.err;
  const auto json = vek::cli::ReadJson(check.out);
  ASSERT_TRUE(json) << check.out;
  const std::vector<std::string> lines = RecordLines(vektest::ReadBytes(record));
  ASSERT_EQ(lines.size(), 2u);
  const auto second = vek::cli::ReadJson(lines[1]);
  ASSERT_TRUE(second);
  for (const wchar_t* name : {L"computer", L"account", L"version", L"outcome", L"reason", L"command", L"folder"}) {
    EXPECT_EQ(Field(*json, name), Field(*second, name)) << Utf8(name);
  }
  EXPECT_EQ(Field(*json, L"reason"), L"sinCambios");

  // A line that is wrong, and a folder without VEK, leave theirs too.
  fs::create_directories(folder.Path() / "vacia");
  EXPECT_EQ(Start(L"aplicar --copia" + recordFile).exitCode, 4u);
  const Finished none = Start(L"comprobar \"" + (folder.Path() / "vacia").wstring() + L"\"" + recordFile);
  EXPECT_EQ(none.exitCode, 5u) << none.err;
  EXPECT_TRUE(none.err.empty()) << none.err;

  const Finished summary = Start(L"resumen \"" + (folder.Path() / "registros").wstring() + L"\"");
  EXPECT_EQ(summary.exitCode, 0u) << summary.err;
  std::cout << summary.out;
  EXPECT_TRUE(Has(summary.out, "Registros: 4. Equipos: 1. Archivos le")) << summary.out;
  // The machine's last record is the one of the folder without VEK.
  EXPECT_TRUE(Has(summary.out, "  1  listo  noInstalado  noInstalado\r\n")) << summary.out;
  EXPECT_TRUE(Has(summary.out, Utf8(L"Equipos que necesitan a una persona: 0.\r\n"))) << summary.out;
}

TEST_F(ConsoleProgram, ARecordThatCannotBeWrittenIsSaidAndChangesNoExitCode) {
  WriteConnections(vektest::Plaintext(Records()));
  // The parent folder is deliberately not created, so the record file cannot be opened for
  // writing.
  const fs::path record = folder.Path() / "no-existe" / "PC.jsonl";
  const Finished check = Start(L"comprobar " + Folder() + L" --json --registro \"" + record.wstring() + L"\"");
  // The 2 belongs to the check, which found changes; the failed record adds a message but does not
  // replace that code.
  EXPECT_EQ(check.exitCode, 2u);
  EXPECT_EQ(check.err, Utf8(L"No se ha podido escribir el registro de esta orden en el archivo «" + record.wstring() +
                            L"»: no se encuentra la ruta de acceso. El código de salida es el de la orden, que no "
                            L"cambia por ello.\r\n"));
  // The message about the record goes to standard error, so standard output must still parse as
  // one JSON value.
  EXPECT_TRUE(vek::cli::ReadJson(check.out)) << check.out;
}

// --registro naming a link (to a file outside, to nothing, through a linked
// folder), a hard link or a device: nothing is written, created or grown
// outside, the reason is said where a record not written is, and the exit
// code is the command's. Under Wine a Unix link is followed by every open:
// what catches it is the final path of what was opened, or that nothing can be.
TEST_F(ConsoleProgram, TheRecordIsNeverWrittenThroughALink) {
  WriteConnections(vektest::Plaintext(Records()));
  const fs::path outside = folder.Path() / "fuera", records = folder.Path() / "registros";
  fs::create_directories(outside);
  fs::create_directories(records);
  vektest::WriteBytes(outside / "startup.cmd", "@echo off\r\n");
  vektest::WriteBytes(outside / "fisico.cmd", "@echo off\r\n");
  const fs::path toFile = records / "PC-archivo.jsonl", toNothing = records / "PC-nada.jsonl",
                 linkedFolder = records / "enlazada", hardLink = records / "PC-fisico.jsonl";
  ASSERT_TRUE(vektest::MakeUnixLinks({{toFile.wstring(), (outside / "startup.cmd").wstring()},
                                      {toNothing.wstring(), (outside / "nuevo.cmd").wstring()},
                                      {linkedFolder.wstring(), outside.wstring()}}));
  ASSERT_TRUE(vektest::RunShell("ln " + vektest::ShellWord(vektest::UnixPath((outside / "fisico.cmd").wstring())) +
                                " " + vektest::ShellWord(vektest::UnixPath(hardLink.wstring()))));
  const std::wstring outsideFinal = L"\\\\?\\" + outside.wstring();
  namespace texts = vek::cli::texts;
  struct Case {
    std::wstring record;  // as --registro names it
    std::wstring why;     // as the message gives it
  };
  const Case cases[] = {
      {toFile.wstring(), texts::RecordLeadsElsewhere(outsideFinal + L"\\startup.cmd")},
      {toNothing.wstring(), texts::RecordLinkToNothing()},
      {(linkedFolder / "PC.jsonl").wstring(), texts::RecordFolderLeadsElsewhere(outsideFinal)},
      {hardLink.wstring(), texts::RecordHasOtherNames()},
      {L"NUL", texts::RecordNotAFile()},
      {L"\\\\.\\pipe\\vekdns-registro", texts::RecordNotAFile()},
  };
  const vektest::TreeState before = vektest::StateOf(outside.wstring());
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.record));
    const Finished check = Start(L"comprobar " + Folder() + L" --registro \"" + c.record + L"\"");
    EXPECT_EQ(check.exitCode, 2u);
    const std::wstring named = c.record == L"NUL" ? L"\\\\.\\NUL" : c.record;
    EXPECT_EQ(check.err, Utf8(texts::RecordNotWritten(named, c.why) + L"\r\n"));
    EXPECT_EQ(vektest::Differences(before, vektest::StateOf(outside.wstring())), "");
  }
  EXPECT_EQ(vektest::ReadBytes(outside / "startup.cmd"), "@echo off\r\n");
  EXPECT_EQ(vektest::ReadBytes(outside / "fisico.cmd"), "@echo off\r\n");
  EXPECT_EQ(vektest::UnixNames(outside.wstring()), (std::vector<std::string>{"fisico.cmd", "startup.cmd"}));
  // Every link is still there, as it was, and nothing else is.
  EXPECT_EQ(vektest::UnixNames(records.wstring()),
            (std::vector<std::string>{"PC-archivo.jsonl", "PC-fisico.jsonl", "PC-nada.jsonl", "enlazada"}));
  // The same folder named plainly takes the record.
  const Finished plain = Start(L"comprobar " + Folder() + L" --registro \"" + (records / "PC.jsonl").wstring() + L"\"");
  EXPECT_EQ(plain.exitCode, 2u);
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(RecordLines(vektest::ReadBytes(records / "PC.jsonl")).size(), 1u);
}

TEST_F(ConsoleProgram, VersionIsTheProjects) {
  const Finished version = Start(L"--version");
  EXPECT_EQ(version.exitCode, 0u);
  EXPECT_EQ(version.out, "VekDnsCmd " + Utf8(VEKDNS_PROJECT_VERSION) + "\r\n");
}

// Runs of the real program appending to one record file at once, in batches
// of 30 while the others wait: every run's line is there, whole, once.
TEST_F(ConsoleProgram, ParallelRunsAppendEveryLineWhole) {
  WriteConnections(vektest::Plaintext(Records()));
  // kRuns has to be a multiple of kBatch, here 10 batches of 30, because each batch is copied as a
  // full range from lines and a partial last one would reach past its end.
  constexpr int kRuns = 300, kBatch = 30;
  const fs::path record = folder.Path() / "registros.jsonl";
  const std::wstring recordFile = L" --registro \"" + record.wstring() + L"\"";
  // Three cheap commands, each on a folder of its own that names its run:
  // one without VEK (5), one with a --dns that is wrong (4), a check (2).
  std::vector<std::wstring> lines;
  // The connections are encrypted once and the same bytes are copied into each folder that needs
  // them.
  const std::string encrypted = vektest::ReadBytes(cfg());
  for (int i = 0; i < kRuns; ++i) {
    const fs::path own = folder.Path() / ("puesto-" + std::to_string(i));
    fs::create_directories(own);
    // Only every third folder gets the two VEK files. The runs with the wrong --dns have none
    // either, yet must end with 4 and not 5: the command line is judged before the folder.
    if (i % 3 == 2) {
      vektest::WriteBytes(own / "Vekconf.cfg", "configuración del VEK");
      vektest::WriteBytes(own / "Vekconex.cfg", encrypted);
    }
    const std::wstring quoted = L"\"" + own.wstring() + L"\"";
    lines.push_back(i % 3 == 0   ? L"comprobar " + quoted + recordFile
                    : i % 3 == 1 ? L"aplicar " + quoted + L" --dns mal_nombre" + recordFile
                                 : L"comprobar " + quoted + recordFile);
  }
  for (int first = 0; first < kRuns; first += kBatch) {
    const std::vector<std::wstring> batch(lines.begin() + first, lines.begin() + first + kBatch);
    const std::vector<Finished> finished = StartTogether(batch);
    for (int i = 0; i < kBatch; ++i) {
      // The number within the batch is turned back into the number of the run. With first 30 and i
      // 2 the run is 32, 32 % 3 is 2, and a check with pending changes ends with 2.
      const int run = first + i;
      EXPECT_EQ(finished[i].exitCode, run % 3 == 0 ? 5u : run % 3 == 1 ? 4u : 2u) << run;
      // A record not written says so on standard error: none may.
      EXPECT_FALSE(Has(finished[i].err, "registro")) << run << ": " << finished[i].err;
    }
  }
  const std::vector<std::string> records = RecordLines(vektest::ReadBytes(record));
  // The count, the unique folders and the parsing work together: a lost line lowers the count, a
  // repeated one fails the insertion, and two lines mixed together fail as JSON.
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kRuns));
  std::set<std::wstring> folders;
  // An empty text sorts before any time, so the first record is taken whatever its time is.
  std::wstring lastTime;
  std::wstring lastOutcome;
  for (const std::string& text : records) {
    const auto line = vek::cli::ReadJson(text);
    ASSERT_TRUE(line) << text;
    const std::wstring own = Field(*line, L"folder");
    // The last hyphen is used because the path before it may contain others. A folder ending in
    // puesto-217 gives 217, and 217 % 3 is 1, so its outcome must be uso.
    const int run = std::stoi(own.substr(own.rfind(L'-') + 1));
    EXPECT_TRUE(folders.insert(own).second) << "twice: " << text;
    EXPECT_EQ(Field(*line, L"outcome"), run % 3 == 0 ? L"noInstalado" : run % 3 == 1 ? L"uso" : L"pendiente") << text;
    EXPECT_EQ(line->Member(L"exitCode")->Integer(), run % 3 == 0 ? 5 : run % 3 == 1 ? 4 : 2) << text;
    // The machine's last record for resumen: the latest time, then the last in the file.
    if (Field(*line, L"time") >= lastTime) {
      lastTime = Field(*line, L"time");
      lastOutcome = Field(*line, L"outcome");
    }
  }
  EXPECT_EQ(folders.size(), static_cast<std::size_t>(kRuns));

  // Here resumen is given the record file itself, where RecordOfARealRun gives it a folder.
  const Finished summary = Start(L"resumen \"" + record.wstring() + L"\" --json");
  ASSERT_EQ(summary.exitCode, 0u) << summary.err;
  const auto json = vek::cli::ReadJson(summary.out);
  ASSERT_TRUE(json) << summary.out;
  EXPECT_EQ(json->Member(L"records")->Integer(), kRuns);
  EXPECT_EQ(json->Member(L"invalidLines")->Integer(), 0);
  EXPECT_EQ(json->Member(L"machines")->Integer(), 1);
  // Outcomes are counted by machine and not by record. The 300 lines come from one computer, so
  // there is a single entry, that of its last record.
  ASSERT_EQ(json->Member(L"outcomes")->items.size(), 1u);
  EXPECT_EQ(Field(json->Member(L"outcomes")->items[0], L"outcome"), lastOutcome);
}

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towupper(c));
  return text;
}

// The stand-in creates this file when it loads (VEK_STANDIN_LOADED), for the runs between.
class LoadMarker {
 public:
  // The variable is set in the test's own process for the programs started later to inherit, so
  // the marker has to be made before the run it observes.
  explicit LoadMarker(fs::path path) : path_(std::move(path)) {
    SetEnvironmentVariableW(L"VEK_STANDIN_LOADED", path_.c_str());
  }
  // Without this, runs started by later tests would go on creating the file. The file itself is
  // left in place.
  ~LoadMarker() { SetEnvironmentVariableW(L"VEK_STANDIN_LOADED", nullptr); }
  // The destructor of a copy would clear the variable while the first object still needed it.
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
  // With the usual library gone, a run that ignored --biblioteca would fail and could not pass by
  // finding the other one.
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

  // No sum is given this time, which shows that --biblioteca works without --huella. The path is
  // relative, and the apply above has left nothing to change.
  const Finished check = Start(L"comprobar " + Folder() + L" --biblioteca cifrado\\VEK-propia.dll --json");
  EXPECT_EQ(check.exitCode, 0u) << check.out;
  EXPECT_TRUE(Has(check.out, "\"outcome\":\"sinCambios\"")) << check.out;
}

// A sum that is not the library's loads nothing, not even the library's own
// start-up code, whether the library is named or found, and names both sums.
// A folder made again under the path of another has another file index: what
// was recorded of the old one, its last connection file as much as its
// copies, is not believed of it, even once something of the new one has been
// recorded (a copy, with the run cut short before the file).
TEST_F(ConsoleProgram, NothingRecordedOfAFolderIsBelievedOfAnotherMadeUnderItsPath) {
  WriteConnections(vektest::Plaintext(Records()));
  const std::string folderAnsi = vek().string();
  const std::string bytes = vektest::ReadBytes(cfg());
  vek::Win32Ledger ledger;
  ASSERT_EQ(ledger.RecordConnectionFile(folderAnsi, cfg().string(), bytes, "actualizar", L"vek.empresa.es"), L"");
  ASSERT_TRUE(ledger.LastFile(folderAnsi).has_value());

  // Renamed rather than removed, so that the new folder cannot get its index back.
  fs::rename(vek(), folder.Path() / "VEK-anterior");
  fs::create_directories(vek());
  vektest::WriteBytes(cfg(), bytes);
  EXPECT_FALSE(ledger.LastFile(folderAnsi).has_value());
  ASSERT_EQ(ledger.RecordCopy(folderAnsi, "Vekconex-20270103-120000.cfg", bytes, vek::CopyOf::GoodFile), L"");
  EXPECT_FALSE(ledger.LastFile(folderAnsi).has_value());
  EXPECT_EQ(ledger.Copies(folderAnsi).size(), 1u);
}

// The record keeps the newest copies of a folder only, newest first.
TEST_F(ConsoleProgram, TheRecordKeepsTheNewestCopiesOnly) {
  const std::string folderAnsi = vek().string();
  vek::Win32Ledger ledger;
  const auto name = [](std::size_t n) { return "Vekconex-20270103-120000-" + std::to_string(n) + ".cfg"; };
  for (std::size_t n = 1; n <= vek::kLedgerCopies + 3; ++n) {
    ASSERT_EQ(ledger.RecordCopy(folderAnsi, name(n), "copia " + std::to_string(n), vek::CopyOf::GoodFile), L"");
  }
  const std::vector<vek::RecordedCopy> copies = ledger.Copies(folderAnsi);
  ASSERT_EQ(copies.size(), vek::kLedgerCopies);
  for (std::size_t i = 0; i < copies.size(); ++i) EXPECT_EQ(copies[i].name, name(vek::kLedgerCopies + 3 - i));
}

// A sum that is not the library's loads nothing, not even the library's own
// start-up code, whether the library is named or found, and names both sums.
TEST_F(ConsoleProgram, AWrongSumLoadsNothingAndNamesBothSums) {
  WriteConnections(vektest::Plaintext(Records()));
  const std::string original = vektest::ReadBytes(cfg());
  const fs::path found = program() / "VEK.dll";
  const std::wstring actual = SumOf(found);
  std::wstring wrong = actual;
  // One digit is changed to another that is still hexadecimal, so the sum stays well formed and is
  // certain to differ: a leading "a3" becomes "03", a leading "07" becomes "17".
  wrong[0] = wrong[0] == L'0' ? L'1' : L'0';
  LoadMarker marker(folder.Path() / "cargada.txt");
  const std::string refusal = Utf8(L"La suma SHA-256 de la biblioteca de cifrado \u00AB" + found.wstring() +
                                   L"\u00BB es " + actual + L", no la que pide --huella, " + wrong +
                                   L": no se ha cargado. No se ha le\u00EDdo ni modificado nada.\r\n");
  // The empty text leaves the library to be found by the search and the other names the same file
  // outright, so eight runs must all give the same refusal.
  for (const std::wstring& named : {std::wstring(), L" --biblioteca \"" + found.wstring() + L"\""}) {
    // The file copia.cfg is never created: restaurar must refuse because of the sum before it
    // looks for the copy.
    for (const std::wstring& command : {L"comprobar " + Folder(), L"aplicar " + Folder() + L" --copia",
                                        L"restaurar " + Folder() + L" copia.cfg", L"recuperar " + Folder()}) {
      // The sum is typed in upper case but expected in the message as SumOf writes it, so the
      // program must show both sums in one form.
      const Finished run = Start(command + named + L" --huella " + Upper(wrong));
      EXPECT_EQ(run.exitCode, 1u) << Utf8(command) << run.err;
      EXPECT_EQ(run.err, refusal) << Utf8(command);
    }
  }
  // This has to be checked before the run with the right sum below, which creates the file.
  EXPECT_FALSE(marker.Loaded()) << "the library was loaded";
  EXPECT_EQ(vektest::ReadBytes(cfg()), original);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(vek())) names.push_back(entry.path().filename().string());
  // Two entries in the folder mean that no copy and no temporary file was left, even by the apply
  // with --copia.
  EXPECT_EQ(names.size(), 2u) << testing::PrintToString(names);

  // The marker does tell: with the right sum the library loads.
  const Finished right = Start(L"comprobar " + Folder() + L" --huella " + actual);
  EXPECT_EQ(right.exitCode, 2u) << right.err;
  EXPECT_TRUE(marker.Loaded());
}

TEST_F(ConsoleProgram, ANamedLibraryThatIsNotThereOrASumThatIsNoSumIsNamed) {
  WriteConnections(vektest::Plaintext(Records()));
  // A library that is named but missing is an error in its own right; the search does not step in
  // for it.
  const fs::path missing = folder.Path() / "no-existe" / "VEK.dll";
  const Finished run = Start(L"aplicar " + Folder() + L" --biblioteca \"" + missing.wstring() + L"\"");
  EXPECT_EQ(run.exitCode, 1u) << run.err;
  EXPECT_EQ(run.err, Utf8(L"No se encuentra la biblioteca de cifrado \u00AB" + missing.wstring() +
                          L"\u00BB que nombra --biblioteca. No se ha le\u00EDdo ni modificado nada.\r\n"));
  const Finished bad = Start(L"aplicar " + Folder() + L" --huella 12345");
  // A malformed sum is a bad command line and ends with 4, while a well-formed sum that does not
  // match ends with 1.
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
  // A key left by an interrupted run is removed first, so that what is read later can only come
  // from the run under test.
  EventSourceKey() { Remove(); }
  ~EventSourceKey() { Remove(); }
  // The destructor of a copy would delete the registry key while the test was still reading it.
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
    // A value longer than 1024 bytes makes the call fail and is reported as if there were none.
    std::string bytes(1024, '\0');
    DWORD size = static_cast<DWORD>(bytes.size());
    // Without RRF_NOEXPAND a REG_EXPAND_SZ value would come back expanded and typed as REG_SZ, and
    // the test could not tell how it was stored.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kPath, name, RRF_RT_ANY | RRF_NOEXPAND, &type, bytes.data(), &size) !=
        ERROR_SUCCESS) {
      return {REG_NONE, ""};
    }
    bytes.resize(size);
    return {type, bytes};
  }

 private:
  // The result is ignored because the key is usually absent. RegDeleteKeyW does not delete a key
  // that has subkeys.
  static void Remove() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, kPath); }
};

TEST_F(ConsoleProgram, RegistrarMakesTheProgramTheSourceOfTheEventsTexts) {
  // Both rounds of these tests run at once, each from its own folder: one registers.
  if (vektest::BareStandIn()) GTEST_SKIP() << "registrar does not reach the library";
  const EventSourceKey key;
  // The test stops if the key could not be removed, since old values would otherwise pass for new
  // ones.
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
  // The registry stores the string with its terminator and the size counts it, so the expected
  // text carries one too.
  EXPECT_EQ(fileText, programFile + L'\0');
  const auto [typesType, types] = key.Value(L"TypesSupported");
  EXPECT_EQ(typesType, static_cast<DWORD>(REG_DWORD));
  // The size is checked first because memcpy reads four bytes whatever the value holds.
  ASSERT_EQ(types.size(), sizeof(DWORD));
  DWORD supported = 0;
  std::memcpy(&supported, types.data(), sizeof supported);
  // Seven is 1 + 2 + 4, the Windows bits for error, warning and information events.
  EXPECT_EQ(supported, 7u);

  // Runs with the source registered end as they did without it.
  WriteConnections(vektest::Plaintext(Records()));
  EXPECT_EQ(Start(L"comprobar " + Folder()).exitCode, 2u);

  // The command takes no folder, so an extra argument is refused as a bad command line.
  const Finished extra = Start(L"registrar " + Folder());
  EXPECT_EQ(extra.exitCode, 4u) << extra.err;
}

}  // namespace
}  // namespace consoletest
