// What comprobar and aplicar look at before they change anything: whether the
// host name resolves here, and whether a program runs from VEK's folder; and
// the exit codes that tell a retry from a person's look.
#include <gtest/gtest.h>

#include <algorithm>

#include "CliSupport.h"
#include "CliTexts.h"
#include "ExitCode.h"
#include "JsonReader.h"
#include "StoreFailure.h"
#include "../store/WholeRun.h"

namespace {

using vektest::Contains;
using vektest::Op;
using vektest::Utf8;
namespace texts = vek::cli::texts;

class BeforeAnyChange : public ::testing::Test, public vektest::CliRun {
 protected:
  BeforeAnyChange() {
    resolver = &names;
    vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
    original = vektest::ReadBytes(Cfg());
  }

  // The JSON object of a run's --json output or record line.
  static vek::cli::JsonValue Json(const std::wstring& text) {
    const auto value = vek::cli::ReadJson(Utf8(text));
    EXPECT_TRUE(value) << Utf8(text);
    return value ? *value : vek::cli::JsonValue();
  }

  bool Untouched() const { return vektest::ReadBytes(Cfg()) == original && vektest::Stray(folder).empty(); }

  vektest::ScriptedResolver names;
  std::string original;
};

// comprobar says every address, or that the name does not resolve, and
// whether a LAN connection's current address is among them; its exit code
// stays what the connections say.
TEST_F(BeforeAnyChange, CheckSaysWhatTheNameResolvesTo) {
  const struct {
    const wchar_t* name;
    vek::HostResolution resolution;
    bool among;
    std::wstring line;
  } cases[] = {
      {L"lan actual", {true, {L"10.0.0.3", L"fd00::3"}, L""}, true,
       texts::ResolvedLine(true, L"vek.empresa.es", L"10.0.0.3, fd00::3", L"", true, true)},
      {L"otra", {true, {L"192.0.2.7"}, L""}, false,
       texts::ResolvedLine(true, L"vek.empresa.es", L"192.0.2.7", L"", false, true)},
      // A TCP connection's address is no LAN one.
      {L"no lan", {true, {L"10.0.0.2"}, L""}, false,
       texts::ResolvedLine(true, L"vek.empresa.es", L"10.0.0.2", L"", false, true)},
      {L"no resuelve", {false, {}, L"el DNS no responde"}, false,
       texts::ResolvedLine(false, L"vek.empresa.es", L"", L"el DNS no responde", false, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    names.names[L"vek.empresa.es"] = c.resolution;
    const vek::cli::Output text = Cli(L"comprobar");
    EXPECT_EQ(text.exitCode, vek::cli::kPending) << Utf8(text.err);
    EXPECT_TRUE(Contains(text.out, texts::HostLine(L"vek.empresa.es") + L"\r\n" + c.line + L"\r\n")) << Utf8(text.out);

    const vek::cli::JsonValue json = Json(Cli(L"comprobar", {L"--json"}).out);
    const vek::cli::JsonValue* resolved = json.Member(L"resolved");
    ASSERT_NE(resolved, nullptr);
    ASSERT_EQ(resolved->kind, vek::cli::JsonValue::Kind::Object);
    EXPECT_EQ(resolved->Member(L"waived")->boolean, false);
    EXPECT_EQ(resolved->Member(L"resolves")->boolean, c.resolution.resolves);
    std::vector<std::wstring> addresses;
    for (const auto& item : resolved->Member(L"addresses")->items) addresses.push_back(item.text);
    EXPECT_EQ(addresses, c.resolution.addresses);
    EXPECT_EQ(resolved->Member(L"lanAddressAmong")->boolean, c.among);
    EXPECT_TRUE(Untouched());
  }
  EXPECT_EQ(names.asked, std::vector<std::wstring>(8, L"vek.empresa.es"));
}

// aplicar on a name that does not resolve reads nothing (no claim, no read,
// no library call), changes nothing, and says to try later: exit code 6, in
// the output, the record and the event.
TEST_F(BeforeAnyChange, ApplyRefusesANameThatDoesNotResolve) {
  const vek::cli::Output run = Cli(L"aplicar", {L"--dns", L"nohay.invalid", L"--registro", L"r"});
  EXPECT_EQ(run.exitCode, vek::cli::kRetryLater);
  EXPECT_EQ(run.err, texts::HostNotResolvedRefused(L"nohay.invalid", L"el DNS no conoce ese nombre") + L"\r\n");
  EXPECT_EQ(names.asked, std::vector<std::wstring>{L"nohay.invalid"});
  for (const Op op : {Op::ClaimFolder, Op::Inspect, Op::ReadWholeFile, Op::DecryptFile, Op::ProgramsRunningIn}) {
    EXPECT_FALSE(platform.Called(op)) << vektest::NameOf(op);
  }
  EXPECT_TRUE(Untouched());

  ASSERT_EQ(recordsWritten.size(), 1u);
  const std::wstring line(recordsWritten[0].line.begin(), recordsWritten[0].line.end());
  const vek::cli::JsonValue record = Json(line);
  EXPECT_EQ(record.Member(L"reason")->text, L"dnsNoResuelve");
  EXPECT_EQ(record.Member(L"exitCode")->Integer(), 6);
  EXPECT_EQ(record.Member(L"resolved")->Member(L"resolves")->boolean, false);
  EXPECT_EQ(record.Member(L"resolved")->Member(L"why")->text, L"el DNS no conoce ese nombre");
  ASSERT_EQ(events.written.size(), 1u);
  EXPECT_EQ(events.written[0].strings[vek::cli::kEventReason], L"dnsNoResuelve");
  EXPECT_EQ(events.written[0].strings[vek::cli::kEventExitCode], L"6");

  // The same name once the DNS knows it: the change is made.
  names.names[L"nohay.invalid"] = {true, {L"192.0.2.7"}, L""};
  const vek::cli::Output later = Cli(L"aplicar", {L"--dns", L"nohay.invalid"});
  EXPECT_EQ(later.exitCode, vek::cli::kDone) << Utf8(later.err);
}

// --sin-comprobar-dns asks nothing, makes the change, and says it was waived
// in the output, the record and the event.
TEST_F(BeforeAnyChange, TheCheckCanBeWaived) {
  const vek::cli::Output run = Cli(L"aplicar", {L"--sin-comprobar-dns", L"--registro", L"r"});
  EXPECT_EQ(run.exitCode, vek::cli::kDone) << Utf8(run.err);
  EXPECT_TRUE(names.asked.empty());
  EXPECT_TRUE(Contains(run.out, texts::Notice(texts::DnsCheckWaived(L"vek.empresa.es")))) << Utf8(run.out);
  EXPECT_EQ(vektest::Unsealed(Cfg()), vektest::WholeRunRewrite());
  ASSERT_EQ(recordsWritten.size(), 1u);
  const std::wstring line(recordsWritten[0].line.begin(), recordsWritten[0].line.end());
  const vek::cli::JsonValue record = Json(line);
  EXPECT_EQ(record.Member(L"resolved")->Member(L"waived")->boolean, true);
  EXPECT_EQ(record.Member(L"resolved")->Member(L"resolves")->kind, vek::cli::JsonValue::Kind::Null);
  ASSERT_EQ(events.written.size(), 1u);
  EXPECT_TRUE(Contains(events.written[0].strings[vek::cli::kEventMessage], texts::DnsCheckWaived(L"vek.empresa.es")));

  // Only comprobar and aplicar take it, once.
  EXPECT_EQ(Cli(L"restaurar", {L"copia.cfg", L"--sin-comprobar-dns"}).exitCode, vek::cli::kBadCommand);
  EXPECT_EQ(Cli(L"comprobar", {L"--sin-comprobar-dns", L"--SIN-COMPROBAR-DNS"}).exitCode, vek::cli::kBadCommand);
}

// A program that runs from VEK's folder stops every change, at each of the
// moments it is looked for: before the read's library call, before the
// update's, and just before the new file takes the old one's place.
TEST_F(BeforeAnyChange, NothingChangesWhileVekRuns) {
  names.names[L"vek.empresa.es"] = {true, {L"10.0.0.1"}, L""};
  const std::vector<vek::RunningProgram> running = {{L"C:\\VEK\\Vek.exe", 4242}, {L"C:\\VEK\\bin\\Informes.exe", 77}};
  for (const int from : {1, 2, 3}) {
    SCOPED_TRACE(from);
    platform.calls.clear();
    platform.running = running;
    platform.runningFrom = platform.Count(Op::ProgramsRunningIn) + from;
    platform.unasked = 2;
    const vek::cli::Output run = Cli(L"aplicar", {L"--json"});
    EXPECT_EQ(run.exitCode, vek::cli::kRetryLater);
    const vek::cli::JsonValue json = Json(run.out);
    EXPECT_EQ(json.Member(L"reason")->text, L"vekAbierto");
    const std::wstring& message = json.Member(L"message")->text;
    for (const std::wstring& part : {std::wstring(L"«C:\\VEK\\Vek.exe» (proceso 4242)"),
                                     std::wstring(L"«C:\\VEK\\bin\\Informes.exe» (proceso 77)"),
                                     vek::describe::ProcessesNotAsked(2)}) {
      EXPECT_TRUE(Contains(message, part)) << Utf8(message);
    }
    EXPECT_TRUE(Untouched());
    // Seen before the first library call, nothing was decrypted at all.
    EXPECT_EQ(platform.Called(Op::DecryptFile), from > 1);
    EXPECT_FALSE(platform.Called(Op::OwnReplace));
  }
  // Read-only work goes on; restaurar and recuperar change nothing either.
  platform.runningFrom = 1;
  EXPECT_EQ(Cli(L"comprobar").exitCode, vek::cli::kPending);
  // restaurar --ultima looks for its copy only once the folder is claimed and VEK closed.
  for (const std::vector<std::wstring>& line :
       {std::vector<std::wstring>{L"restaurar", L"--ultima"}, std::vector<std::wstring>{L"recuperar"}}) {
    const vek::cli::Output refused = Cli(line[0], {line.begin() + 1, line.end()});
    EXPECT_EQ(refused.exitCode, vek::cli::kRetryLater) << Utf8(line[0]) << ": " << Utf8(refused.err);
    EXPECT_TRUE(Contains(refused.err, L"(proceso 4242)")) << Utf8(refused.err);
  }
  EXPECT_TRUE(Untouched());

  // None of VEK's, some not asked: the change is made, and the count is a notice, said once.
  platform.running.clear();
  const vek::cli::Output done = Cli(L"aplicar");
  EXPECT_EQ(done.exitCode, vek::cli::kDone) << Utf8(done.err);
  const std::wstring notice = texts::Notice(vek::describe::ProcessesNotAsked(2));
  const std::size_t at = done.out.find(notice);
  EXPECT_NE(at, std::wstring::npos) << Utf8(done.out);
  EXPECT_EQ(done.out.find(notice, at + 1), std::wstring::npos) << Utf8(done.out);
}

// A share that does not answer is no folder without VEK (exit 5, which the
// deployment tools take for success): the run is to be tried again.
TEST_F(BeforeAnyChange, AFolderOutOfReachIsTriedLaterNotTakenForNoVek) {
  const std::wstring why = vek::describe::CannotOpen(CfgText(), vek::describe::Problem(vek::FileProblem::Unreachable, 53));
  for (const wchar_t* command : {L"comprobar", L"aplicar"}) {
    platform.FailOn(Op::FindFirstEntry, 1, why, vek::Reason::Unreachable);
    const vek::cli::Output run = Cli(command, {L"--json"});
    EXPECT_EQ(run.exitCode, vek::cli::kRetryLater) << Utf8(run.out);
    const vek::cli::JsonValue json = Json(run.out);
    EXPECT_EQ(json.Member(L"reason")->text, L"sinConexion");
    EXPECT_EQ(json.Member(L"message")->text, why);
    EXPECT_FALSE(platform.Called(Op::ClaimFolder));
  }
  EXPECT_TRUE(names.asked.empty()) << "looked the name up for a folder it could not see";
  EXPECT_TRUE(Untouched());
}

// Every reason word is in the one table once, with its class; the class
// decides the exit code of a failure and whether resumen names the machine.
TEST(ReasonClasses, DecideTheExitCodeAndWhoLooks) {
  using vek::cli::ReasonClass;
  std::vector<std::string> words;
  for (const auto& entry : vek::cli::ReasonTable()) {
    const std::string word = entry.word;
    EXPECT_EQ(std::count(words.begin(), words.end(), word), 0) << word;
    words.push_back(word);
  }
  for (int r = static_cast<int>(vek::Reason::None) + 1; r < vek::kReasonCount; ++r) {
    const char* word = vek::ReasonCode(static_cast<vek::Reason>(r));
    EXPECT_EQ(std::count(words.begin(), words.end(), std::string(word)), 1) << word;
  }
  const struct {
    vek::Reason reason;
    ReasonClass reasonClass;
  } cases[] = {
      {vek::Reason::VekRunning, ReasonClass::Later},     {vek::Reason::HostNotResolved, ReasonClass::Later},
      {vek::Reason::FileInUse, ReasonClass::Later},      {vek::Reason::FolderBusy, ReasonClass::Later},
      {vek::Reason::Unreachable, ReasonClass::Later},    {vek::Reason::ChangedMeanwhile, ReasonClass::Later},
      {vek::Reason::NotConnections, ReasonClass::Person}, {vek::Reason::LibrarySumDiffers, ReasonClass::Person},
      {vek::Reason::AccessDenied, ReasonClass::Person},  {vek::Reason::Unexpected, ReasonClass::Person},
      // The claim still held after the whole wait may never let go; a copy
      // the record does not vouch for waits for a person, too.
      {vek::Reason::FolderHeld, ReasonClass::Person},    {vek::Reason::NoRecordedCopy, ReasonClass::Person},
      {vek::Reason::CopyAltered, ReasonClass::Person},
  };
  for (const auto& c : cases) {
    const char* word = vek::ReasonCode(c.reason);
    SCOPED_TRACE(word);
    EXPECT_EQ(vek::cli::ClassOf(word), c.reasonClass);
    vek::StoreOutcome failed;
    failed.succeeded = false;
    failed.reason = c.reason;
    EXPECT_EQ(vek::cli::ExitCodeOf(failed), c.reasonClass == ReasonClass::Later ? 6 : 1);
    const std::wstring wide(word, word + std::char_traits<char>::length(word));
    EXPECT_EQ(vek::cli::NeedsPerson(L"fallido", wide), c.reasonClass == ReasonClass::Person);
    // Written with something left behind: a person's, whatever the cause.
    failed.file = vek::ConnectionFileState::Rewritten;
    EXPECT_EQ(vek::cli::ExitCodeOf(failed), vek::cli::kFailedDamaged);
    EXPECT_TRUE(vek::cli::NeedsPerson(L"escritoConAviso", wide));
  }
  // A word of a later version, and a failure that says all is well, are a person's.
  EXPECT_EQ(vek::cli::ClassOf(std::wstring_view(L"algoNuevo")), ReasonClass::Person);
  EXPECT_TRUE(vek::cli::NeedsPerson(L"fallido", L"hecho"));
  // recuperar's outcomes with nothing to do, or only shown: nobody need look.
  for (const wchar_t* fine : {L"noInstalado", L"archivoSano", L"sinConfirmar", L"pendiente"}) {
    EXPECT_EQ(vek::cli::ClassOf(std::wstring_view(fine)), ReasonClass::Fine) << Utf8(fine);
  }
}

}  // namespace
