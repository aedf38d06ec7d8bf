// VekDnsCmd.exe ended on the spot in the middle of a write of VEK's library, as
// a power cut, a shutdown or a deployment tool's time-out ends it (the
// stand-in's decrypt-kill and encrypt-kill, at each call of the run in turn),
// and then run again with nothing in its way.
#include <algorithm>
#include <functional>

#include "ConsoleProgram.h"
#include "StandInCipher.h"

namespace consoletest {
namespace {

constexpr DWORD kKilled = standin::kKilledExitCode;

// The names in the VEK folder other than VEK's own two files, sorted.
std::vector<std::string> Others(const fs::path& vek) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(vek)) {
    const std::string name = entry.path().filename().string();
    if (name != "Vekconf.cfg" && name != "Vekconex.cfg") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool IsCopy(const std::string& name) {
  return name.rfind("Vekconex-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".cfg";
}

bool IsWorkFolder(const std::string& name) { return name.rfind("VekDns-", 0) == 0; }

class ConsoleKilled : public ConsoleProgram {
 protected:
  // Runs `arguments` with `fault` set for the program alone (this process's
  // own calls of the stand-in stay whole).
  Finished StartWith(const std::string& fault, const std::wstring& arguments) {
    vektest::StandInFault set(fault);
    return Start(arguments);
  }

  // What an earlier case left, copies and work folders, goes before the next one.
  void RemoveOthers() {
    for (const std::string& name : Others(vek())) fs::remove_all(vek() / name);
  }

  // `body` with the library's decrypt, then its encrypt, killed at its first
  // call, its second..., until `body` says the run ended by itself: there
  // were fewer calls of that entry.
  void AtEachLibraryCall(const std::function<bool(const std::string& entry, int call, const std::string& fault)>& body) {
    for (const std::string entry : {"decrypt", "encrypt"}) {
      for (int call = 1;; ++call) {
        const std::string fault = entry + "-kill@" + std::to_string(call);
        SCOPED_TRACE(fault);
        ASSERT_LE(call, 10) << "the run was killed at every call up to here";
        if (!body(entry, call, fault)) break;
      }
    }
  }

  // After the second run: nothing left but copies, each holding `copied`.
  void ExpectOnlyCopiesOf(const std::string& copied) {
    for (const std::string& name : Others(vek())) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(IsCopy(name)) << "left in the folder";
      EXPECT_EQ(vektest::ReadBytes(vek() / name), copied);
    }
  }

  // The run after the killed one: `command` ends by itself with 0 and no
  // errors, the connection file decrypts to `plain`, and nothing is left but
  // copies holding `copied`. What it printed.
  std::string ExpectRunAgainSettles(const std::wstring& command, const std::string& plain, const std::string& copied) {
    const Finished again = Start(command);
    EXPECT_EQ(again.exitCode, 0u) << again.err;
    EXPECT_TRUE(again.err.empty()) << again.err;
    EXPECT_EQ(Decrypted(cfg()), plain);
    ExpectOnlyCopiesOf(copied);
    return again.out;
  }
};

// aplicar, with and without --copia, killed at every call of each entry of the
// library in turn, until a call number past the run's last lets it end by
// itself: the connection file still decrypts to the original, and the next
// run does the whole rewrite and leaves nothing but the copies, each the
// file's bytes as they were.
TEST_F(ConsoleKilled, ApplyKilledAtEachLibraryCallThenRunAgain) {
  const std::string plain = vektest::Plaintext(Records());
  WriteConnections(plain);
  const std::string original = vektest::ReadBytes(cfg());
  for (const wchar_t* options : {L"", L" --copia"}) {
    SCOPED_TRACE(Utf8(options));
    const std::wstring command = L"aplicar " + Folder() + options;
    AtEachLibraryCall([&](const std::string& entry, int call, const std::string& fault) {
      vektest::WriteBytes(cfg(), original);
      RemoveOthers();
      const Finished killed = StartWith(fault, command);
      if (killed.exitCode != kKilled) {
        // Fewer calls of this entry than `call`: the run ended by itself, done.
        EXPECT_GT(call, 1) << "the run never called " << entry;
        EXPECT_EQ(killed.exitCode, 0u) << killed.err;
        EXPECT_EQ(Decrypted(cfg()), Rewrite());
        return false;
      }
      EXPECT_EQ(Decrypted(cfg()), plain) << "the killed run changed the connections";
      const std::vector<std::string> left = Others(vek());
      EXPECT_TRUE(std::any_of(left.begin(), left.end(), IsWorkFolder)) << "the run was not killed while at work";

      const std::string out = ExpectRunAgainSettles(command, Rewrite(), original);
      EXPECT_FALSE(Has(out, "Aviso")) << out;
      return true;
    });
  }
}

// recuperar, which puts a plaintext the administrator names (here an older
// version's leftover, which is never taken without being named: see
// RecoveryTrustTest) back into a connection file that no longer decrypts,
// killed at every call of the library in turn: the connection file and the
// leftover stay as they were, and the next run recovers the connections and
// leaves nothing but the copies of the file as it was, the killed run's work
// folder settled.
TEST_F(ConsoleKilled, RecoverKilledAtEachLibraryCallThenRunAgain) {
  const std::string plain = vektest::Plaintext(Records());
  const std::string damaged = "esto ya no es un archivo de conexiones";
  const std::wstring command = L"recuperar " + Folder() + L" Vekconex.tmp --si";
  AtEachLibraryCall([&](const std::string& entry, int call, const std::string& fault) {
    RemoveOthers();
    vektest::WriteBytes(cfg(), damaged);
    vektest::WriteBytes(vek() / "Vekconex.tmp", plain);
    const Finished killed = StartWith(fault, command);
    if (killed.exitCode != kKilled) {
      EXPECT_GT(call, 1) << "the run never called " << entry;
      EXPECT_EQ(killed.exitCode, 0u) << killed.err;
      EXPECT_EQ(Decrypted(cfg()), plain);
      return false;
    }
    EXPECT_EQ(vektest::ReadBytes(cfg()), damaged);
    EXPECT_EQ(vektest::ReadBytes(vek() / "Vekconex.tmp"), plain);

    ExpectRunAgainSettles(command, plain, damaged);
    return true;
  });
}

// restaurar killed at every call of the library in turn, then run again: the
// rerun puts the copy in place and settles what the killed run left, so that
// no plaintext waits for some other command.
TEST_F(ConsoleKilled, RestoreKilledAtEachLibraryCallThenRunAgain) {
  const std::string plain = vektest::Plaintext(Records());
  const fs::path copyPath = vek() / "Vekconex-20261218-174502.cfg";
  const std::wstring command = L"restaurar " + Folder() + L" Vekconex-20261218-174502.cfg";
  AtEachLibraryCall([&](const std::string& entry, int call, const std::string& fault) {
    RemoveOthers();
    WriteConnections(Rewrite());
    const std::string before = vektest::ReadBytes(cfg());
    Encrypt(plain, copyPath);
    const std::string copy = vektest::ReadBytes(copyPath);
    const Finished killed = StartWith(fault, command);
    if (killed.exitCode != kKilled) {
      // restaurar never encrypts: a kill at its first encrypt is no kill.
      EXPECT_TRUE(entry == "encrypt" || call > 1) << "the run never called " << entry;
      EXPECT_EQ(killed.exitCode, 0u) << killed.err;
      EXPECT_EQ(Decrypted(cfg()), plain);
      return false;
    }
    EXPECT_EQ(vektest::ReadBytes(cfg()), before) << "the killed run changed the connection file";
    const std::vector<std::string> left = Others(vek());
    EXPECT_TRUE(std::any_of(left.begin(), left.end(), IsWorkFolder)) << "the run was not killed while at work";

    ExpectRunAgainSettles(command, plain, copy);
    return true;
  });
}

}  // namespace
}  // namespace consoletest
