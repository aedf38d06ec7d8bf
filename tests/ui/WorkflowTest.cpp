// One click of the browse button, with the screen replaced by a scripted host
// and the store working on a real folder.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "ConnectionStore.h"
#include "Fixtures.h"
#include "RecordingPlatform.h"
#include "StoreFailure.h"
#include "SystemPlatform.h"
#include "Workflow.h"

namespace {

using vektest::Op;

struct Box {
  std::wstring text, title;
  unsigned style;
};

class ScriptedHost final : public vek::WorkflowHost {
 public:
  vek::SettingsResult settings;
  std::wstring picked;
  std::deque<int> answers;  // for boxes that ask
  std::wstring caption = L"Seleccionar directorio de Instalación del VEK";
  std::vector<Box> boxes;
  std::vector<std::wstring> prompts;
  int browseFlags = -1;
  int ended = 0;

  vek::SettingsResult ReadSettings() override { return settings; }
  std::wstring BrowseForFolder(const std::wstring& prompt, std::int16_t flags) override {
    prompts.push_back(prompt);
    browseFlags = flags;
    return picked;
  }
  void SetPathCaption(const std::wstring& text) override { caption = text; }
  std::wstring PathCaption() override { return caption; }
  int ShowBox(const std::wstring& text, const std::wstring& title, unsigned style) override {
    boxes.push_back({text, title, style});
    if (answers.empty()) return 1;  // IDOK
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void EndProgram() override { ++ended; }
};

class WorkflowTest : public ::testing::Test {
 protected:
  WorkflowTest() : system_(vektest::MakeSystemPlatform()), platform(*system_), store(platform) {
    host.settings.settings = vek::Settings{L"vek.empresa.es", vektest::kTestKey};
    host.picked = folder.Text();
    vektest::WriteBytes(folder.File("Vekconf.cfg"), "configuración del VEK");
    records = {vektest::SampleRecord(1, "LAN"), vektest::SampleRecord(2, "WAN"), vektest::SampleRecord(3, " lan ")};
    vektest::WriteConnectionFile(folder, vektest::Plaintext(records));
    before = vektest::ReadBytes(folder.File("Vekconex.cfg"));
  }

  void Click() { vek::cmdExaminar_Click(host, platform, store); }
  bool Unchanged() const {
    return vektest::ReadBytes(folder.File("Vekconex.cfg")) == before &&
           !std::filesystem::exists(folder.File("Vekconex.tmp"));
  }

  vektest::TempFolder folder;
  std::unique_ptr<vek::Platform> system_;
  vektest::RecordingPlatform platform;
  vek::ConnectionStore store;
  ScriptedHost host;
  std::vector<vek::ConnectionRecord> records;
  std::string before;
};

constexpr wchar_t kTitle[] = L"Actualización del VEK";

TEST_F(WorkflowTest, YesRewritesTheConnectionsAndEndsTheProgram) {
  host.answers = {6};
  Click();
  ASSERT_EQ(host.prompts, std::vector<std::wstring>{L"Seleccionar directorio de Instalación del VEK : "});
  EXPECT_EQ(host.browseFlags, 0);
  EXPECT_EQ(host.caption, folder.Text());  // without the "\" that the tested paths get
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].text,
            L"Se va a cambiar las IP de las conexiones LAN por el DNS vek.empresa.es\r\n¿Desea Continuar?");
  EXPECT_EQ(host.boxes[0].style, 36u);
  EXPECT_EQ(host.boxes[1].text, L"Se realizo la actualizacón correcta al DNS vek.empresa.es todas las conexiones LAN.");
  EXPECT_EQ(host.boxes[1].style, 64u);
  for (const Box& box : host.boxes) EXPECT_EQ(box.title, kTitle);
  EXPECT_EQ(host.ended, 1);

  const std::string plain = vektest::Unsealed(folder.File("Vekconex.cfg"));
  ASSERT_EQ(plain.size(), 3 * vek::kRecordSize);
  EXPECT_EQ(plain.substr(109, 50), "vek.empresa.es" + std::string(36, ' '));
  EXPECT_EQ(plain.substr(315 + 109, 50), vektest::FieldBytes(records[1].Address));
  EXPECT_EQ(plain.substr(630 + 109, 50), "vek.empresa.es" + std::string(36, ' '));
  EXPECT_FALSE(std::filesystem::exists(folder.File("Vekconex.tmp")));
}

TEST_F(WorkflowTest, CancelOrSpacesChangeNothing) {
  for (const std::wstring& picked : {std::wstring(), std::wstring(L"   ")}) {
    host.picked = picked;
    Click();
  }
  EXPECT_EQ(host.caption, L"Seleccionar directorio de Instalación del VEK");
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_TRUE(platform.calls.empty());
  EXPECT_EQ(host.ended, 0);
}

TEST_F(WorkflowTest, MissingFilesAreBothLookedForAndReported) {
  for (const char* missing : {"Vekconf.cfg", "Vekconex.cfg"}) {
    SCOPED_TRACE(missing);
    vektest::TempFolder other;
    vektest::WriteBytes(other.File(missing == std::string("Vekconf.cfg") ? "Vekconex.cfg" : "Vekconf.cfg"), "x");
    host.picked = other.Text();
    host.boxes.clear();
    platform.calls.clear();
    Click();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, L"No se han podido ubicar los archivos de configuración del vek.");
    EXPECT_EQ(host.boxes[0].title, kTitle);
    EXPECT_EQ(host.boxes[0].style, 48u);
    ASSERT_EQ(platform.calls.size(), 2u);  // both tests, always, in this order, and nothing else
    EXPECT_EQ(platform.calls[0].name, "Vekconf.cfg");
    EXPECT_EQ(platform.calls[1].name, "Vekconex.cfg");
  }
}

TEST_F(WorkflowTest, NoAtTheConfirmationReadsAndWritesNothing) {
  host.answers = {7};
  Click();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_FALSE(platform.Called(Op::DecryptFile));
  EXPECT_TRUE(Unchanged());
  EXPECT_EQ(host.ended, 0);
}

TEST_F(WorkflowTest, BadSettingsStopTheClickBeforeTheDialog) {
  host.settings = vek::ParseSettings("[VEK]\nDnsHostName=vek_mal\nFileCipherKey=AbCdEfGh\n", L"C:\\P\\VekDns.ini");
  Click();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, host.settings.problem);
  EXPECT_EQ(host.boxes[0].title, kTitle);
  EXPECT_EQ(host.boxes[0].style, 48u);
  EXPECT_TRUE(host.prompts.empty());
  EXPECT_TRUE(platform.calls.empty());
}

TEST_F(WorkflowTest, AFailedLoadEndsTheClickAndTheNextOneStartsAfresh) {
  vektest::WriteConnectionFile(folder, vektest::Plaintext(std::vector<vek::ConnectionRecord>(27, records[0])));
  const std::string tooMany = vektest::ReadBytes(folder.File("Vekconex.cfg"));
  host.answers = {6};
  Click();
  // The store's own box, and nothing of the workflow's after it.
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[1].text.rfind(L"Ha ocurrido el siguiente error al leer el archivo de conexiones del VEK \r\n", 0),
            0u);
  EXPECT_NE(host.boxes[1].text.find(L"27"), std::wstring::npos);
  EXPECT_EQ(host.boxes[1].title, L"VekDns");
  EXPECT_EQ(host.boxes[1].style, 0u);
  EXPECT_EQ(host.ended, 0);
  EXPECT_EQ(vektest::ReadBytes(folder.File("Vekconex.cfg")), tooMany);

  vektest::WriteConnectionFile(folder, vektest::Plaintext(records));
  host.answers = {6};
  Click();
  EXPECT_EQ(host.ended, 1);
  EXPECT_EQ(vektest::Unsealed(folder.File("Vekconex.cfg")).size(), 3 * vek::kRecordSize);
}

TEST_F(WorkflowTest, AFailureBeforeTheDecryptPassesThrough) {
  platform.FailOn(Op::DecryptFile, 1, vek::describe::LibraryNotFound());
  host.answers = {6};
  EXPECT_THROW(Click(), vek::UntrappedFailure);
  EXPECT_EQ(host.boxes.size(), 1u);  // the confirmation only
  EXPECT_TRUE(Unchanged());
  EXPECT_EQ(host.ended, 0);
}

}  // namespace
