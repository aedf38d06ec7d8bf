// VekDnsCmd.exe itself under Wine, as a script runs it (ConsoleProgram.h):
// check, apply, copy and restore, a wrong key, no library, a bad command line.
#include "ConsoleProgram.h"

namespace consoletest {
namespace {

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

}  // namespace
}  // namespace consoletest
