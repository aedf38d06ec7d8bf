// VekDnsCmd.exe under Wine against what someone who can write VEK's folder may
// plant there: a work folder of their own holding records of their choosing,
// beside a healthy and a damaged connection file, and a leftover that is a
// link to a file outside; and a library that decrypts anything to zero bytes.
// Wine keeps no access list that a program sets (every folder shows its
// owner, SYSTEM and, by its Unix mode, Everyone, never protected), so it shows
// no work folder as one the program made: nothing planted is ever taken, and
// the notice says which check failed. The owners and access lists themselves
// are tested natively, through the platform (RecoveryTrustTest).
#include "ConsoleProgram.h"
#include "StoreFailure.h"

namespace consoletest {
namespace {

class ConsoleTrust : public ConsoleProgram {
 protected:
  fs::path planted() const { return vek() / "VekDns-0123456789ABCDEF"; }
};

TEST_F(ConsoleTrust, APlantedPlaintextIsNeverEncryptedIntoPlace) {
  const std::string plain = vektest::Plaintext(Records());
  fs::create_directory(planted());
  vektest::WriteBytes(planted() / "Vekconex.tmp", vektest::PlantedRecords());

  // Beside a healthy connection file: nothing to recover, nothing written.
  WriteConnections(plain);
  const std::string healthy = vektest::ReadBytes(cfg());
  const Finished nothing = Start(L"recuperar " + Folder() + L" --json");
  EXPECT_EQ(nothing.exitCode, 0u) << nothing.out;
  EXPECT_TRUE(Has(nothing.out, "\"reason\":\"archivoSano\"")) << nothing.out;
  EXPECT_EQ(vektest::ReadBytes(cfg()), healthy);

  // Beside a damaged one: not offered, and named with the check it failed.
  fs::create_directory(planted());
  vektest::WriteBytes(planted() / "Vekconex.tmp", vektest::PlantedRecords());
  vektest::WriteBytes(cfg(), "dañado");
  for (const wchar_t* command : {L"aplicar", L"recuperar"}) {
    SCOPED_TRACE(Utf8(command));
    const Finished run = Start(std::wstring(command) + L" " + Folder());
    EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "Aviso: No se ofrece para recuperar")) << run.out;
    EXPECT_TRUE(Has(run.out, "su carpeta de trabajo no tiene la lista de acceso protegida")) << run.out;
    EXPECT_FALSE(Has(run.err, "recuperar CARPETA\xC2\xBB")) << "a way back through the planted file: " << run.err;
    EXPECT_EQ(vektest::ReadBytes(cfg()), "dañado");
    EXPECT_EQ(vektest::ReadBytes(planted() / "Vekconex.tmp"), vektest::PlantedRecords());
  }
}

TEST_F(ConsoleTrust, ALeftoverThatIsALinkIsNeverRead) {
  vektest::RemoveTree(vekText());
  fs::create_directories(planted());
  vektest::WriteBytes(vek() / "Vekconf.cfg", "configuración del VEK");
  vektest::WriteBytes(cfg(), "dañado");
  const fs::path outside = folder.Path() / "fuera.txt";
  vektest::WriteBytes(outside, vektest::PlantedRecords());
  ASSERT_TRUE(vektest::MakeUnixLinks({{(planted() / "Vekconex.tmp").wstring(), outside.wstring()}}));
  const Finished run = Start(L"recuperar " + Folder());
  EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "Aviso: No se ofrece para recuperar")) << run.out;
  EXPECT_EQ(vektest::ReadBytes(cfg()), "dañado");
  EXPECT_EQ(vektest::ReadBytes(outside), vektest::PlantedRecords());
  const std::vector<std::optional<std::string>> targets = vektest::LinkTargets({(planted() / "Vekconex.tmp").wstring()});
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_TRUE(targets[0]) << "the link is gone";
  vektest::RemoveTree(vekText());
}

// A library whose decrypt gives zero bytes of the right length, the same every
// time: the records are all empty, no connections, and the file stays.
TEST_F(ConsoleTrust, ADecryptOfZerosIsRefused) {
  WriteConnections(vektest::Plaintext(Records()));
  const std::string before = vektest::ReadBytes(cfg());
  vektest::StandInFault zeros("decrypt-zeros");
  for (const wchar_t* options : {L" aplicar --copia --json", L" comprobar --json"}) {
    SCOPED_TRACE(Utf8(options));
    std::wstring line = options;
    const std::size_t space = line.find(L' ', 1);
    line = line.substr(1, space - 1) + L" " + Folder() + line.substr(space);
    const Finished run = Start(line);
    EXPECT_EQ(run.exitCode, 1u) << run.out;
    EXPECT_TRUE(Has(run.out, "\"reason\":\"noConexiones\"")) << run.out;
    EXPECT_EQ(vektest::ReadBytes(cfg()), before);
  }
}

}  // namespace
}  // namespace consoletest
