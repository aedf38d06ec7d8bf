// The examples of the guide's chapter for administrators (package/LEEME.txt),
// taken from the guide itself and run under Wine as an administrator would run
// them: each cmd script through cmd.exe, and each command line of VekDnsCmd in
// the PowerShell and Ansible examples through the real VekDnsCmd.exe (no
// PowerShell here). Each block is found by its place: the lines indented by four
// spaces or more right after a known line of the guide. The test only puts its
// own folders where the guide names C:\VEK, C:\Program Files\VekDns and the
// share, and the stand-in's SHA-256 where the guide says SUMA_SHA256_DE_VEK.DLL.
#include <cctype>
#include <map>

#include "ConsoleProgram.h"
#include "Handles.h"
#include "JsonReader.h"
#include "LibraryPin.h"
#include "Sha256.h"

namespace consoletest {
namespace {

std::string Guide() {
  std::string text = vektest::PackageSource("LEEME.txt");
  std::string lf;
  for (char c : text) {
    if (c != '\r') lf += c;
  }
  return lf;
}

// The block that follows the first line holding `after`: the lines indented by
// at least four spaces, each without its first four.
std::vector<std::string> Block(const std::string& guide, const std::string& after) {
  std::vector<std::string> block;
  const auto at = guide.find(after);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the guide has no line with: " << after;
    return block;
  }
  // The end of that line: where `after` ends it, or the next end of line.
  std::size_t line = after.back() == '\n' ? at + after.size() - 1 : guide.find('\n', at + after.size());
  while (line != std::string::npos && guide.compare(line + 1, 4, "    ") == 0) {
    const std::size_t end = guide.find('\n', line + 1);
    block.push_back(guide.substr(line + 5, end - line - 5));
    line = end;
  }
  if (block.empty()) ADD_FAILURE() << "no indented block after: " << after;
  return block;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream split(text);
  for (std::string line; std::getline(split, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A machine as the examples find it: VEK in its folder with its VEK.dll, the
// share with VekDnsCmd.exe and VekDns.ini, the deployment tool's package folder
// with the same two and the scripts; C:\Program Files\VekDns not made yet, in a
// folder whose name has a space, as the real one has.
class GuideExamples : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TheCipher().decrypt && TheCipher().encrypt) << "the stand-in VEK.dll did not load";
    fs::create_directories(vek());
    fs::create_directories(share() / "registros");
    fs::create_directories(package());
    fs::create_directories(destination().parent_path());
    fs::copy_file(VEKDNS_CMD_CIPHER, vek() / "VEK.dll");
    vektest::WriteBytes(vek() / "Vekconf.cfg", "configuración del VEK");
    for (const fs::path& place : {share(), package()}) {
      fs::copy_file(VEKDNS_CMD_PROGRAM, place / "VekDnsCmd.exe");
      vektest::WriteBytes(place / "VekDns.ini",
                          std::string("[VEK]\r\nDnsHostName=vek.empresa.es\r\nFileCipherKey=") + vektest::kTestKey +
                              "\r\n");
    }
    original = vektest::Plaintext(Records());
    Encrypt(original, cfg());
    originalBytes = vektest::ReadBytes(cfg());
    sum = Narrow(SumOf(vek() / "VEK.dll"));
  }

  fs::path vek() const { return folder.Path() / "VEK"; }
  fs::path cfg() const { return vek() / "Vekconex.cfg"; }
  fs::path share() const { return folder.Path() / "recurso"; }
  fs::path package() const { return folder.Path() / "paquete"; }
  fs::path destination() const { return folder.Path() / "Program Files" / "VekDns"; }
  // %ProgramData%\VekDns, where the deployment tools' scripts leave their output and record.
  fs::path programData() const { return folder.Path() / "ProgramData" / "VekDns"; }

  // The guide's text with this machine's folders and sum in place of its own.
  std::string OnThisMachine(std::string text, bool withSum = true) const {
    ReplaceAll(text, "C:\\Program Files\\VekDns", destination().string());
    ReplaceAll(text, "%ProgramData%\\VekDns", programData().string());
    ReplaceAll(text, "\\\\servidor\\VekDns$", share().string());
    ReplaceAll(text, "C:\\VEK", vek().string());
    if (withSum) ReplaceAll(text, "SUMA_SHA256_DE_VEK.DLL", sum);
    return text;
  }

  void Encrypt(const std::string& plaintext, const fs::path& into) { EncryptThrough(folder.Path(), plaintext, into); }

  std::string Decrypted(const fs::path& encrypted) { return DecryptThrough(folder.Path(), encrypted); }

  // Runs `line` as it is, the output in files, from `current`.
  Finished Run(std::wstring line, const fs::path& current) {
    Finished finished;
    ++runs;
    const fs::path outPath = folder.Path() / ("salida-" + std::to_string(runs) + ".txt");
    const fs::path errPath = folder.Path() / ("errores-" + std::to_string(runs) + ".txt");
    PROCESS_INFORMATION process{};
    if (!StartWithOutput(std::move(line), current, OutputFile(outPath), OutputFile(errPath), 0, process)) return finished;
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 999);
      ADD_FAILURE() << "the example did not end by itself";
    }
    GetExitCodeProcess(process.hProcess, &finished.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    finished.out = vektest::ReadBytes(outPath);
    finished.err = vektest::ReadBytes(errPath);
    return finished;
  }

  // A cmd script of the guide, saved as `name` in `where` (CR LF, as Notepad
  // saves it) and run as cmd.exe /c runs it.
  Finished RunScript(const std::vector<std::string>& block, const fs::path& where, const std::string& name,
                     bool withSum = true) {
    std::string script;
    for (const std::string& line : block) script += OnThisMachine(line, withSum) + "\r\n";
    const fs::path path = where / name;
    vektest::WriteBytes(path, script);
    return Run(L"cmd.exe /c " + path.wstring(), where);
  }

  std::vector<std::string> RecordLines() const {
    const fs::path file = share() / "registros" / (Computer() + ".jsonl");
    return fs::exists(file) ? Lines(vektest::ReadBytes(file)) : std::vector<std::string>{};
  }

  static std::string Computer() {
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof name;
    return GetComputerNameA(name, &size) ? std::string(name, size) : "";
  }

  static std::string Member(const std::string& json, const wchar_t* name) {
    const auto value = vek::cli::ReadJson(json);
    if (!value || value->Member(name) == nullptr) return "(none)";
    const vek::cli::JsonValue* member = value->Member(name);
    if (member->kind == vek::cli::JsonValue::Kind::Null) return "(null)";
    if (member->kind == vek::cli::JsonValue::Kind::Number) return std::to_string(member->Integer().value_or(-1));
    return Narrow(member->text);
  }

  bool CopyOfOriginalKept() const {
    for (const auto& entry : fs::directory_iterator(vek())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Vekconex-", 0) == 0 && vektest::ReadBytes(entry.path()) == originalBytes) return true;
    }
    return false;
  }

  const std::string guide = Guide();
  std::string original, originalBytes, sum;
  vektest::LinkFolder folder;
  int runs = 0;
};

// Every block of the chapter that is a cmd script, by the line before it.
constexpr char kConsole[] = "lugar de SUMA_SHA256_DE_VEK.DLL (vea --huella):";
constexpr char kStartup[] = "(el del último arranque), en el puesto, preparada como en instalar.cmd (abajo):";
constexpr char kSummary[] = "resumen cuenta el último de cada puesto:";
constexpr char kInstall[] = "instalar.cmd, la orden de instalación:";
constexpr char kUninstall[] = "C:\\Program Files\\VekDns con VekDns.ini:";
constexpr char kDetection[] = "\nConfiguration Manager:\n";
constexpr char kRemote[] = "carpeta actual:";
constexpr char kAnsible[] = "ansible-vault encrypt, que win_copy descifra al copiarlo:";

TEST_F(GuideExamples, CmdScriptsAreAsciiAsCmdReadsThem) {
  // cmd reads a script in the console's code page: anything outside ASCII would
  // be another character there than in the guide.
  for (const char* after : {kConsole, kStartup, kSummary, kInstall, kUninstall}) {
    for (const std::string& line : Block(guide, after)) {
      for (unsigned char c : line) EXPECT_LT(c, 0x80) << after << ": " << line;
    }
  }
}

TEST_F(GuideExamples, ConsoleSessionChecksAppliesChecksAndRestores) {
  std::vector<std::string> script;
  std::vector<std::string> codes;
  for (const std::string& line : Block(guide, kConsole)) {
    if (line.rfind("C:\\> ", 0) == 0) {
      script.push_back(line.substr(5));
    } else {
      codes.push_back(line);  // what echo %ERRORLEVEL% printed
    }
  }
  ASSERT_EQ(codes, (std::vector<std::string>{"2", "0", "0", "0"}));
  // The console is the administrator's: VekDnsCmd.exe in its folder, as the examples leave it.
  fs::create_directories(destination());
  fs::copy_file(package() / "VekDnsCmd.exe", destination() / "VekDnsCmd.exe");
  fs::copy_file(package() / "VekDns.ini", destination() / "VekDns.ini");
  const Finished session = RunScript(script, folder.Path(), "consola.cmd");
  std::vector<std::string> printed;
  for (const std::string& line : Lines(session.out)) {
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) printed.push_back(line);
  }
  EXPECT_EQ(printed, codes) << session.out << session.err;
  EXPECT_TRUE(Has(session.out, "Se ha restaurado la copia")) << session.out;
  EXPECT_TRUE(CopyOfOriginalKept());
  EXPECT_EQ(vektest::ReadBytes(cfg()), originalBytes) << "restaurar --ultima did not put the copy back";
}

TEST_F(GuideExamples, StartupScriptAppliesOnceAndRecordsEveryBootOnTheShare) {
  const std::vector<std::string> script = Block(guide, kStartup);
  const Finished first = RunScript(script, folder.Path(), "vekdns.cmd");
  EXPECT_EQ(first.exitCode, 0u) << first.out << first.err;
  EXPECT_EQ(Decrypted(cfg()), Rewrite());
  EXPECT_TRUE(CopyOfOriginalKept());
  EXPECT_TRUE(fs::exists(destination() / "VekDnsCmd.exe"));
  EXPECT_TRUE(fs::exists(destination() / "VekDns.ini"));
  // What VekDnsCmd said goes to inicio.txt, the record to the share.
  const std::string log = vektest::ReadBytes(programData() / "inicio.txt");
  EXPECT_TRUE(Has(log, "Se ha actualizado el archivo de conexiones")) << log;
  std::vector<std::string> records = RecordLines();
  ASSERT_EQ(records.size(), 1u) << "no record of " << Computer() << " on the share";
  EXPECT_EQ(Member(records[0], L"command"), "aplicar");
  EXPECT_EQ(Member(records[0], L"outcome"), "hecho");
  EXPECT_EQ(Member(records[0], L"exitCode"), "0");
  EXPECT_EQ(Member(records[0], L"computer"), Computer());
  EXPECT_NE(Member(records[0], L"copy"), "(null)");
  EXPECT_FALSE(Has(records[0] + log, vektest::kTestKey)) << "the key was written out";

  // The next boot: nothing to change, the same bytes, one more line.
  const std::string rewritten = vektest::ReadBytes(cfg());
  const Finished second = RunScript(script, folder.Path(), "vekdns.cmd");
  EXPECT_EQ(second.exitCode, 0u) << second.out << second.err;
  EXPECT_EQ(vektest::ReadBytes(cfg()), rewritten);
  records = RecordLines();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Member(records[1], L"outcome"), "sinCambios");

  // resumen, as the guide shows it, counts this machine once, by its last record.
  std::vector<std::string> summary = Block(guide, kSummary);
  ASSERT_EQ(summary.size(), 1u);
  const Finished counted = RunScript(summary, folder.Path(), "resumen.cmd");
  EXPECT_EQ(counted.exitCode, 0u) << counted.err;
  EXPECT_TRUE(Has(counted.out, "Registros: 2. Equipos: 1. Archivos leídos: 1.")) << counted.out;
  EXPECT_TRUE(Has(counted.out, "Equipos que necesitan a una persona: 0.")) << counted.out;
}

TEST_F(GuideExamples, StartupScriptWithTheSumLeftAsWrittenChangesNothingAndSaysSo) {
  const Finished run = RunScript(Block(guide, kStartup), folder.Path(), "vekdns.cmd", /*withSum=*/false);
  EXPECT_EQ(run.exitCode, 4u);
  EXPECT_EQ(vektest::ReadBytes(cfg()), originalBytes);
  const std::vector<std::string> records = RecordLines();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Member(records[0], L"outcome"), "uso");
  EXPECT_TRUE(Has(vektest::ReadBytes(programData() / "inicio.txt"), "La opci\xC3\xB3n --huella no es v\xC3\xA1lida"));
}

TEST_F(GuideExamples, StartupScriptWhereVekIsNotInstalledRecordsItAndFailsNothing) {
  fs::remove(cfg());
  const Finished run = RunScript(Block(guide, kStartup), folder.Path(), "vekdns.cmd");
  EXPECT_EQ(run.exitCode, 5u);
  const std::vector<std::string> records = RecordLines();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Member(records[0], L"outcome"), "noInstalado");
}

TEST_F(GuideExamples, StartupScriptWithAChangedLibraryLoadsNothing) {
  // Another VEK.dll than the one whose sum the script names.
  std::string other = vektest::ReadBytes(vek() / "VEK.dll");
  other.push_back('\0');
  vektest::WriteBytes(vek() / "VEK.dll", other);
  const Finished run = RunScript(Block(guide, kStartup), folder.Path(), "vekdns.cmd");
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_EQ(vektest::ReadBytes(cfg()), originalBytes);
  const std::vector<std::string> records = RecordLines();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Member(records[0], L"reason"), "huellaDistinta");
}

TEST_F(GuideExamples, InstallThenUninstallPutsTheFileBackAndRemovesTheProgram) {
  const Finished install = RunScript(Block(guide, kInstall), package(), "instalar.cmd");
  EXPECT_EQ(install.exitCode, 0u) << install.out << install.err;
  EXPECT_EQ(Decrypted(cfg()), Rewrite());
  EXPECT_TRUE(fs::exists(destination() / "VekDns.ini"));
  // Intune and Configuration Manager run it again while detection says not installed.
  const Finished again = RunScript(Block(guide, kInstall), package(), "instalar.cmd");
  EXPECT_EQ(again.exitCode, 0u) << again.out << again.err;
  // What it said, the last time's, and a record line each time, where an administrator looks.
  const std::string said = vektest::ReadBytes(programData() / "instalar.txt");
  EXPECT_TRUE(Has(said, "No hay nada que cambiar")) << said;
  EXPECT_FALSE(Has(said, "Se ha actualizado")) << "the first run's output was not replaced: " << said;
  EXPECT_EQ(Lines(vektest::ReadBytes(programData() / "registro.jsonl")).size(), 2u);

  const Finished uninstall = RunScript(Block(guide, kUninstall), package(), "desinstalar.cmd");
  EXPECT_EQ(uninstall.exitCode, 0u) << uninstall.out << uninstall.err;
  EXPECT_EQ(vektest::ReadBytes(cfg()), originalBytes) << "the copy aplicar --copia kept is not back";
  EXPECT_FALSE(fs::exists(destination())) << "desinstalar.cmd left the program and the key";
  EXPECT_TRUE(Has(vektest::ReadBytes(programData() / "desinstalar.txt"), "Se ha restaurado"));
  EXPECT_EQ(Lines(vektest::ReadBytes(programData() / "registro.jsonl")).size(), 3u);
  // The tool may run it again: nothing is left to undo, and that is success.
  const Finished twice = RunScript(Block(guide, kUninstall), package(), "desinstalar.cmd");
  EXPECT_EQ(twice.exitCode, 0u) << twice.out << twice.err;
  EXPECT_EQ(vektest::ReadBytes(cfg()), originalBytes);
}

TEST_F(GuideExamples, InstallWithTheSumLeftAsWrittenFailsForAPerson) {
  const Finished install = RunScript(Block(guide, kInstall), package(), "instalar.cmd", /*withSum=*/false);
  EXPECT_EQ(install.exitCode, 4u) << install.out << install.err;
  EXPECT_EQ(vektest::ReadBytes(cfg()), originalBytes);
}

TEST_F(GuideExamples, InstallWithoutTheProgramInThePackageStopsBeforeAnything) {
  fs::remove(package() / "VekDnsCmd.exe");
  const Finished install = RunScript(Block(guide, kInstall), package(), "instalar.cmd");
  EXPECT_EQ(install.exitCode, 1u) << install.out << install.err;
  EXPECT_EQ(vektest::ReadBytes(cfg()), originalBytes);
}

TEST_F(GuideExamples, InstallAndUninstallWhereVekIsNotInstalledSucceed) {
  fs::remove(cfg());
  EXPECT_EQ(RunScript(Block(guide, kInstall), package(), "instalar.cmd").exitCode, 5u);
  const Finished uninstall = RunScript(Block(guide, kUninstall), package(), "desinstalar.cmd");
  EXPECT_EQ(uninstall.exitCode, 5u);
  EXPECT_FALSE(fs::exists(destination()));
}

TEST_F(GuideExamples, RecoverLineTakesNoWorkFolderThatWineCannotVouchFor) {
  // The line that SI VEKDNS SE CORTA A MEDIAS gives: a damaged connection file,
  // and the work folder of a run cut short holding the connections.
  std::vector<std::string> script;
  for (const std::string& line : Block(guide, "lugar de Vekconex.cfg, comprobadas como en un cambio, y elimina el resto:")) {
    ASSERT_EQ(line.rfind("  C:\\> ", 0), 0u) << line;
    script.push_back(line.substr(7));
  }
  ASSERT_EQ(script.size(), 1u);
  fs::create_directories(destination());
  fs::copy_file(package() / "VekDnsCmd.exe", destination() / "VekDnsCmd.exe");
  fs::copy_file(package() / "VekDns.ini", destination() / "VekDns.ini");
  const fs::path work = vek() / "VekDns-0123456789ABCDEF";
  fs::create_directory(work);
  vektest::WriteBytes(work / "Vekconex.tmp", original);
  vektest::WriteBytes(cfg(), std::string(originalBytes.size(), '\x5A'));
  const std::string damaged = vektest::ReadBytes(cfg());
  const Finished recovered = RunScript(script, folder.Path(), "recuperar.cmd");
  // Wine keeps no access list that a program sets, so it shows no work folder
  // as one the program made (RecoveryTrustTest): the line takes nothing, says
  // which check failed, and leaves the folder as it was.
  EXPECT_EQ(recovered.exitCode, 1u) << recovered.out << recovered.err;
  EXPECT_TRUE(Has(recovered.out, "su carpeta de trabajo no tiene la lista de acceso protegida")) << recovered.out;
  EXPECT_EQ(vektest::ReadBytes(cfg()), damaged);
  EXPECT_TRUE(fs::exists(work / "Vekconex.tmp")) << "the leftover is gone";
}

// A PowerShell or YAML single-quoted string, or a bare word, from `at`; `at`
// moves past it.
std::string Token(const std::string& line, std::size_t& at) {
  while (at < line.size() && line[at] == ' ') ++at;
  std::string token;
  if (at < line.size() && line[at] == '\'') {
    for (++at; at < line.size(); ++at) {
      if (line[at] == '\'' && at + 1 < line.size() && line[at + 1] == '\'') {
        token += '\'';
        ++at;
      } else if (line[at] == '\'') {
        ++at;
        break;
      } else {
        token += line[at];
      }
    }
    return token;
  }
  while (at < line.size() && line[at] != ' ') token += line[at++];
  return token;
}

// A Windows command line for `arguments`, quoted as the C runtime and
// CommandLineToArgvW take them (none of these ends in a backslash or holds a quote).
std::wstring CommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += argument.find(' ') == std::string::npos ? argument : "\"" + argument + "\"";
  }
  return std::wstring(line.begin(), line.end());
}

// The arguments of the one call of VekDnsCmd.exe (& PROGRAM ...) in a PowerShell
// block: its lines joined where they go on (a backtick at the end, or a pipe),
// up to a redirection or a pipe; each variable by the value the block gives it,
// $huella and $using:huella by the sum.
std::vector<std::string> PowerShellCall(const std::vector<std::string>& block, const std::string& sum) {
  std::string joined;
  std::map<std::string, std::string> values;
  for (std::string line : block) {
    std::size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos) continue;
    line = line.substr(at);
    if (line[0] == '$' && line.find(" = '") != std::string::npos) {
      std::size_t from = line.find(" = ") + 3;
      values[line.substr(0, line.find(' '))] = Token(line, from);
    }
    if (!joined.empty() || line.rfind("& ", 0) == 0 || line.find("= & ") != std::string::npos) {
      joined += (joined.empty() ? "" : " ") + line;
      if (line.back() == '`') {
        joined.pop_back();
        continue;
      }
      if (line.back() == '|') continue;
      break;
    }
  }
  std::vector<std::string> arguments;
  std::size_t at = joined.find("& ");
  if (at == std::string::npos) return arguments;
  at += 2;
  while (at < joined.size()) {
    std::string token = Token(joined, at);
    if (token.empty() || token == "|" || token.rfind("2>", 0) == 0) break;
    if (token == "$huella" || token == "$using:huella") token = sum;
    else if (token[0] == '$') token = values.count(token) ? values[token] : "(no value for " + token + ")";
    arguments.push_back(token);
  }
  return arguments;
}

TEST_F(GuideExamples, DetectionScriptsCallIsTheProgramsAndTellsEachState) {
  const std::vector<std::string> block = Block(guide, kDetection);
  const std::vector<std::string> call = PowerShellCall(block, sum);
  ASSERT_GE(call.size(), 3u);
  EXPECT_EQ(call[0], "C:\\Program Files\\VekDns\\VekDnsCmd.exe");
  EXPECT_EQ(call[1], "detectar");
  std::vector<std::string> here;
  for (const std::string& argument : call) here.push_back(OnThisMachine(argument));
  // The program and its settings where the script looks for them, as instalar.cmd leaves them.
  const auto place = [this] {
    fs::create_directories(destination());
    fs::copy_file(package() / "VekDnsCmd.exe", destination() / "VekDnsCmd.exe");
    fs::copy_file(package() / "VekDns.ini", destination() / "VekDns.ini");
  };
  place();
  // Not detected with changes pending, detected once installed, and not where VEK is not:
  // always exit code 0, and never a word on standard error.
  const Finished pending = Run(CommandLine(here), folder.Path());
  EXPECT_EQ(pending.exitCode, 0u) << pending.err;
  EXPECT_EQ(pending.out, "");
  EXPECT_EQ(RunScript(Block(guide, kInstall), package(), "instalar.cmd").exitCode, 0u);
  const Finished done = Run(CommandLine(here), folder.Path());
  EXPECT_EQ(done.exitCode, 0u) << done.err;
  EXPECT_EQ(Lines(done.out).size(), 1u) << done.out;
  EXPECT_TRUE(Has(done.out, "Conforme:")) << done.out;
  EXPECT_TRUE(done.err.empty()) << done.err;
  // Uninstalled: the copy from before the change is back, and nothing is detected.
  EXPECT_EQ(RunScript(Block(guide, kUninstall), package(), "desinstalar.cmd").exitCode, 0u);
  place();
  const Finished uninstalled = Run(CommandLine(here), folder.Path());
  EXPECT_EQ(uninstalled.exitCode, 0u) << uninstalled.err;
  EXPECT_EQ(uninstalled.out, "");
  fs::remove(cfg());
  const Finished without = Run(CommandLine(here), folder.Path());
  EXPECT_EQ(without.exitCode, 0u);
  EXPECT_EQ(without.out, "");
  // The script itself ends with 0 whatever VekDnsCmd said.
  EXPECT_EQ(block.back(), "exit 0");
}

TEST_F(GuideExamples, RemoteCallAppliesAndItsJsonHasTheFieldsTheExampleReads) {
  const std::vector<std::string> block = Block(guide, kRemote);
  const std::vector<std::string> call = PowerShellCall(block, sum);
  ASSERT_GE(call.size(), 3u);
  EXPECT_EQ(call[1], "aplicar");
  std::vector<std::string> here;
  for (const std::string& argument : call) here.push_back(OnThisMachine(argument));
  fs::create_directories(destination());
  fs::copy_file(package() / "VekDnsCmd.exe", destination() / "VekDnsCmd.exe");
  fs::copy_file(package() / "VekDns.ini", destination() / "VekDns.ini");
  const Finished applied = Run(CommandLine(here), folder.Path());
  EXPECT_EQ(applied.exitCode, 0u) << applied.err;
  EXPECT_EQ(Decrypted(cfg()), Rewrite());
  EXPECT_TRUE(CopyOfOriginalKept());
  // One object on one line, for ConvertFrom-Json; every $r.x the example reads is in it.
  EXPECT_EQ(Lines(applied.out).size(), 1u) << applied.out;
  EXPECT_EQ(Member(applied.out, L"outcome"), "hecho");
  for (const std::string& line : block) {
    for (auto at = line.find("$r."); at != std::string::npos; at = line.find("$r.", at + 3)) {
      std::string field;
      for (std::size_t i = at + 3; i < line.size() && std::isalpha(static_cast<unsigned char>(line[i])); ++i) {
        field += line[i];
      }
      EXPECT_NE(Member(applied.out, std::wstring(field.begin(), field.end()).c_str()), "(none)") << field;
    }
  }
}

// The argv of the Ansible task that runs VekDnsCmd.exe: the items of the first
// "argv:" list whose first item is the program.
std::vector<std::string> AnsibleArgv(const std::vector<std::string>& block) {
  std::vector<std::string> argv;
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (block[i].find("argv:") == std::string::npos) continue;
    argv.clear();
    for (std::size_t j = i + 1; j < block.size(); ++j) {
      const std::size_t dash = block[j].find_first_not_of(' ');
      if (dash == std::string::npos || block[j].compare(dash, 2, "- ") != 0) break;
      std::size_t at = dash + 2;
      argv.push_back(Token(block[j], at));
    }
    if (!argv.empty() && Has(argv[0], "VekDnsCmd.exe")) return argv;
  }
  return {};
}

TEST_F(GuideExamples, AnsibleTaskRunsAsWrittenAndEndsAsItsConditionsExpect) {
  std::vector<std::string> argv = AnsibleArgv(Block(guide, kAnsible));
  ASSERT_GE(argv.size(), 3u);
  for (std::string& argument : argv) {
    ReplaceAll(argument, "{{ vekdns_huella }}", sum);
    argument = OnThisMachine(argument);
  }
  fs::create_directories(destination());
  fs::copy_file(package() / "VekDnsCmd.exe", destination() / "VekDnsCmd.exe");
  fs::copy_file(package() / "VekDns.ini", destination() / "VekDns.ini");
  // win_command runs the program itself, with no shell.
  const Finished first = Run(CommandLine(argv), folder.Path());
  EXPECT_EQ(first.exitCode, 0u) << first.err;
  EXPECT_EQ(Member(first.out, L"outcome"), "hecho");  // changed
  EXPECT_EQ(Decrypted(cfg()), Rewrite());
  const Finished second = Run(CommandLine(argv), folder.Path());
  EXPECT_EQ(second.exitCode, 0u) << second.err;
  EXPECT_EQ(Member(second.out, L"outcome"), "sinCambios");  // not changed
  fs::remove(cfg());
  const Finished absent = Run(CommandLine(argv), folder.Path());
  EXPECT_EQ(absent.exitCode, 5u);  // neither changed nor failed
  EXPECT_EQ(Member(absent.out, L"outcome"), "noInstalado");
}

}  // namespace
}  // namespace consoletest
