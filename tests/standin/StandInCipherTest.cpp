// The stand-in cipher in both of its forms, file to file through the entries the
// DLL exports: what a wrong key and a damaged file give, and every misbehaviour.
// The store's tests run against each form; these show that each form is what
// those tests take it to be (the bare one above all, which must check nothing).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Fixtures.h"
#include "StandInCipher.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using standin::Format;

constexpr const char* kForms[] = {"tagged", "bare"};

// What a file holds, or nothing when it was not written.
std::optional<std::string> Written(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path)) return std::nullopt;
  return vektest::ReadBytes(path);
}

class StandIn : public ::testing::Test {
 protected:
  // Runs an entry from `source`'s bytes into a fresh destination, and returns what it wrote.
  std::optional<std::string> Decrypt(const std::string& encrypted, const char* key = vektest::kTestKey) {
    return Call(standin::DecryptFileEntry, encrypted, key);
  }
  std::optional<std::string> Encrypt(const std::string& plaintext, const char* key = vektest::kTestKey) {
    return Call(standin::EncryptFileEntry, plaintext, key);
  }

  const std::string plain =
      vektest::Plaintext({vektest::SampleRecord(1), vektest::SampleRecord(2), vektest::SampleRecord(3)}) + "resto";

  // How a process of its own ended that called the entry `calls` times from
  // `in`'s bytes into a fresh destination, with the fault set now; and what the
  // destination holds then. The kill switch ends the calling process, which
  // cannot be this one.
  struct Ended {
    int exitCode = -1;
    std::optional<std::string> written;
  };
  Ended CallInChild(const std::string& entry, const std::string& in, int calls) {
    const auto source = folder_.File("origen.bin");
    const auto destination = folder_.File("destino.bin");
    vektest::WriteBytes(source, in);
    std::filesystem::remove(destination);
    Ended ended;
#ifdef _WIN32
    // standin_call.exe, beside this program, makes the calls.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::filesystem::path helper = std::filesystem::path(self).parent_path() / "standin_call.exe";
    std::wstring line = L"\"" + helper.wstring() + L"\" " + std::wstring(entry.begin(), entry.end()) + L" \"" +
                        source.wstring() + L"\" \"" + destination.wstring() + L"\" " + std::to_wstring(calls);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      ADD_FAILURE() << "standin_call.exe did not start: " << GetLastError();
      return ended;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ended.exitCode = static_cast<int>(code);
#else
    const pid_t child = fork();
    if (child == 0) {
      const auto call = entry == "decrypt" ? standin::DecryptFileEntry : standin::EncryptFileEntry;
      for (int i = 0; i < calls; ++i) call(source.string().c_str(), destination.string().c_str(), vektest::kTestKey);
      _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
      ADD_FAILURE() << "no child process";
      return ended;
    }
    ended.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    ended.written = Written(destination);
    return ended;
  }

 private:
  std::optional<std::string> Call(void (*entry)(const char*, const char*, const char*), const std::string& in,
                                  const char* key) {
    const auto source = folder_.File("origen.bin");
    const auto destination = folder_.File("destino.bin");
    vektest::WriteBytes(source, in);
    std::filesystem::remove(destination);
    entry(source.string().c_str(), destination.string().c_str(), key);
    return Written(destination);
  }

  vektest::TempFolder folder_;
};

TEST_F(StandIn, TheSettingChoosesTheForm) {
  const struct {
    const char* setting;
    Format format;
  } cases[] = {{"", Format::Tagged},
               {"tagged", Format::Tagged},
               {"bare", Format::Bare},
               {"Bare", Format::Unknown},
               {"sin-etiqueta", Format::Unknown}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    vektest::StandInFormat use(c.setting);
    EXPECT_EQ(standin::CurrentFormat(), c.format);
    if (c.format != Format::Unknown) continue;
    // A setting it does not know makes the stand-in write nothing at all.
    EXPECT_EQ(Encrypt(plain), std::nullopt);
    EXPECT_EQ(Decrypt(standin::Seal(plain, vektest::kTestKey, 1, Format::Tagged)), std::nullopt);
    EXPECT_EQ(Decrypt(standin::Seal(plain, vektest::kTestKey, 1, Format::Bare)), std::nullopt);
  }
}

TEST_F(StandIn, EachFormEncryptsAndDecryptsBack) {
  for (const char* form : kForms) {
    SCOPED_TRACE(form);
    vektest::StandInFormat use(form);
    const bool bare = std::string(form) == "bare";
    const auto encrypted = Encrypt(plain);
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(encrypted->size(), plain.size() + (bare ? 0 : 25));  // bare: no header, no tag
    EXPECT_EQ(encrypted->find("Sucursal"), std::string::npos) << "the plaintext shows through";
    EXPECT_EQ(Decrypt(*encrypted), plain);
    EXPECT_EQ(standin::Open(*encrypted, vektest::kTestKey), plain);
    // The tagged form draws a new nonce every time; the bare one has none.
    EXPECT_EQ(Encrypt(plain) == encrypted, bare);
    EXPECT_EQ(vektest::Sealed(plain) == *encrypted, bare);
    // An empty file: too short for a header, or the empty plaintext.
    EXPECT_EQ(Decrypt(""), bare ? std::optional<std::string>("") : std::nullopt);
  }
}

// The tagged form writes nothing for a wrong key or a damaged file; the bare one
// writes garbage of the file's length, the same bytes every time.
TEST_F(StandIn, WrongKeysAndDamagedFiles) {
  for (const char* form : kForms) {
    SCOPED_TRACE(form);
    vektest::StandInFormat use(form);
    const bool bare = std::string(form) == "bare";
    const std::string encrypted = vektest::Sealed(plain);
    std::string flipped = encrypted;
    flipped[40] = static_cast<char>(flipped[40] ^ 0x01);
    const struct {
      const char* what;
      std::string file;
      const char* key;
    } cases[] = {
        {"another key", encrypted, "OtraClav"},
        {"one letter off", encrypted, "PruebaKz"},
        {"one bit flipped", flipped, vektest::kTestKey},
        {"cut short", encrypted.substr(0, encrypted.size() - 3), vektest::kTestKey},
        {"a plaintext", plain, vektest::kTestKey},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const auto got = Decrypt(c.file, c.key);
      if (!bare) {
        EXPECT_EQ(got, std::nullopt);
        EXPECT_EQ(standin::Open(c.file, c.key), std::nullopt);
        continue;
      }
      ASSERT_TRUE(got);
      EXPECT_EQ(got->size(), c.file.size());
      EXPECT_NE(got, plain);
      EXPECT_EQ(Decrypt(c.file, c.key), got);
      EXPECT_EQ(standin::Open(c.file, c.key), got);
    }
    if (bare) {
      // The damage stays where it is: a flipped bit decrypts to one changed byte.
      const auto got = Decrypt(flipped);
      ASSERT_TRUE(got);
      std::string expected = plain;
      expected[40] = static_cast<char>(expected[40] ^ 0x01);
      EXPECT_EQ(got, expected);
    }
  }
}

TEST_F(StandIn, EveryMisbehaviourInEitherForm) {
  for (const char* form : kForms) {
    SCOPED_TRACE(form);
    vektest::StandInFormat use(form);
    const std::string encrypted = vektest::Sealed(plain);
    {
      vektest::StandInFault fault("decrypt-none");
      EXPECT_EQ(Decrypt(encrypted), std::nullopt);
      EXPECT_TRUE(Encrypt(plain));
    }
    {
      vektest::StandInFault fault("decrypt-empty");
      EXPECT_EQ(Decrypt(encrypted), "");
    }
    {
      vektest::StandInFault fault("decrypt-cut");
      EXPECT_EQ(Decrypt(encrypted), plain.substr(0, plain.size() / 2));
    }
    {
      vektest::StandInFault fault("encrypt-none");
      EXPECT_EQ(Encrypt(plain), std::nullopt);
      EXPECT_EQ(Decrypt(encrypted), plain);
    }
    {
      vektest::StandInFault fault("encrypt-garbage");
      const auto garbage = Encrypt(plain);
      ASSERT_TRUE(garbage);
      EXPECT_EQ(garbage->size(), encrypted.size());
      EXPECT_NE(standin::Open(*garbage, vektest::kTestKey), plain);
      EXPECT_NE(Encrypt(plain), garbage) << "the same garbage twice";
    }
    {
      vektest::StandInFault fault("encrypt-cut");
      const auto cut = Encrypt(plain);
      ASSERT_TRUE(cut);
      EXPECT_EQ(cut->size(), encrypted.size() / 2);
      EXPECT_NE(standin::Open(*cut, vektest::kTestKey), plain);
    }
    {
      // Only the second call of the entry misbehaves, and each setting counts afresh.
      vektest::StandInFault fault("decrypt-none@2");
      EXPECT_EQ(Decrypt(encrypted), plain);
      EXPECT_EQ(Decrypt(encrypted), std::nullopt);
      EXPECT_EQ(Decrypt(encrypted), plain);
      EXPECT_TRUE(Encrypt(plain));
    }
    {
      vektest::StandInFault fault("encrypt-none@2");
      EXPECT_TRUE(Encrypt(plain));
      EXPECT_EQ(Encrypt(plain), std::nullopt);
    }
  }
}

// The kill switch: the entry writes the first half of what it would have
// written, hands it to the system and ends the process there, with the
// stand-in's exit code and nothing of the caller run after it; "@N" kills at
// the Nth call only.
TEST_F(StandIn, KillEndsTheProcessHalfwayThroughTheWrite) {
  for (const char* form : kForms) {
    SCOPED_TRACE(form);
    vektest::StandInFormat use(form);
    const std::string encrypted = vektest::Sealed(plain);
    const struct {
      const char* fault;
      const char* entry;
      int calls;
      bool killed;
    } cases[] = {
        {"decrypt-kill", "decrypt", 1, true},
        {"encrypt-kill", "encrypt", 1, true},
        // The first call writes the whole, the second half of it and dies: no third.
        {"decrypt-kill@2", "decrypt", 3, true},
        {"encrypt-kill@2", "encrypt", 3, true},
        {"decrypt-kill@2", "decrypt", 1, false},
        {"encrypt-kill@2", "encrypt", 1, false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.fault) + ", " + std::to_string(c.calls) + " calls");
      const bool decrypt = std::string(c.entry) == "decrypt";
      Ended ended;
      {
        vektest::StandInFault fault(c.fault);
        ended = CallInChild(c.entry, decrypt ? encrypted : plain, c.calls);
      }
      EXPECT_EQ(ended.exitCode, c.killed ? standin::kKilledExitCode : 0);
      ASSERT_TRUE(ended.written);
      if (!c.killed) {
        EXPECT_EQ(decrypt ? *ended.written : standin::Open(*ended.written, vektest::kTestKey), plain);
      } else if (decrypt) {
        EXPECT_EQ(*ended.written, plain.substr(0, plain.size() / 2));
      } else {
        // Half the encrypted form, the beginning of it (header or keystream) as ever.
        EXPECT_EQ(ended.written->size(), encrypted.size() / 2);
        EXPECT_EQ(ended.written->substr(0, 5), encrypted.substr(0, 5));
        EXPECT_NE(standin::Open(*ended.written, vektest::kTestKey), plain);
      }
    }
  }
}

}  // namespace
