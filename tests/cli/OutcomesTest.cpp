// The reason that each outcome carries, the record that --registro appends,
// and what --json says of who ran it, where and when.
#include <filesystem>

#include "AnsiText.h"
#include "CliSupport.h"
#include "CliTexts.h"
#include "ExitCode.h"
#include "Installation.h"
#include "JsonReader.h"
#include "Report.h"
#include "StoreFailure.h"
#include "../store/WholeRun.h"

namespace {

using vektest::Contains;
using vektest::Op;
using vektest::Utf8;
namespace texts = vek::cli::texts;

// Gives each TEST_F a CliRun of its own: the folder, platform, settings and list of written
// records that the tests use without a qualifier are inherited members. googletest builds a new
// fixture for every test, so a changed setting or a record left over never reaches the next one.
// The table test below needs that separation between its cases too, and so makes its own CliRun
// objects instead.
class Outcomes : public ::testing::Test, public vektest::CliRun {};

// The --json object of a run, read back.
vek::cli::JsonValue Json(const vek::cli::Output& output) {
  // The output is wide text and ReadJson takes UTF-8 bytes, hence the conversion first.
  const std::optional<vek::cli::JsonValue> value = vek::cli::ReadJson(Utf8(output.out));
  EXPECT_TRUE(value) << Utf8(output.out);
  // An ASSERT cannot be used in a function that returns a value, so output that does not parse is
  // marked as a failure above and the caller goes on with a default value.
  return value.value_or(vek::cli::JsonValue());
}

// A missing member reads as "(none)", which keeps it apart from a member that is there with empty
// text, such as a null. The caller's comparison then fails with a readable value instead of
// dereferencing a null pointer.
std::wstring Text(const vek::cli::JsonValue& object, const wchar_t* name) {
  const vek::cli::JsonValue* member = object.Member(name);
  return member == nullptr ? L"(none)" : member->text;
}

// Each cause a run can end with, as a script sees it: the exit code, the
// outcome and the reason, which agree with each other.
TEST(Outcome, EveryOutcomeHasItsReason) {
  using Run = vektest::CliRun;
  // One run: prepare sets up a fresh CliRun, the command is run with --json added, and the last
  // three fields are what must come out of it.
  struct Case {
    const char* what;
    std::function<void(Run&)> prepare;
    std::vector<std::wstring> arguments;  // after the command; the folder comes first
    std::wstring command;
    int exitCode;
    std::wstring outcome, reason;
  };
  const auto connections = [](Run& t) { vektest::WriteConnectionFile(t.folder, vektest::WholeRunOriginal()); };
  // Writes the connection file already in its rewritten form, so that aplicar finds nothing left
  // to change and ends in sinCambios, not hecho.
  const auto rewritten = [](Run& t) { vektest::WriteConnectionFile(t.folder, vektest::WholeRunRewrite()); };
  // The outcome is the coarse answer and goes with the exit code: 1 for fallido, 2 for pendiente,
  // 3 for escritoConAviso, 4 for uso, 5 for noInstalado, and 0 for both hecho and sinCambios. The
  // reason narrows it down: a bad --dns and bad settings are both uso with exit code 4, but the
  // second has the reason configuracion.
  const Case cases[] = {
      {"applied", connections, {}, L"aplicar", 0, L"hecho", L"hecho"},
      {"nothing to change", rewritten, {}, L"aplicar", 0, L"sinCambios", L"sinCambios"},
      {"pending", connections, {}, L"comprobar", 2, L"pendiente", L"pendiente"},
      {"no connection file", [](Run&) {}, {}, L"comprobar", 5, L"noInstalado", L"noInstalado"},
      {"no VEK settings",
       [](Run& t) {
         vektest::WriteConnectionFile(t.folder, vektest::WholeRunOriginal());
         // The connection file stays in place, so this case shows that it is not enough by itself:
         // without Vekconf.cfg the answer is the same noInstalado as in an empty folder.
         std::filesystem::remove(t.folder.File("Vekconf.cfg"));
       },
       {}, L"aplicar", 5, L"noInstalado", L"noInstalado"},
      {"bad settings", [](Run& t) { t.settings = vek::ParseSettings("[VEK]\n", L"VekDns.ini"); }, {},
       L"aplicar", 4, L"uso", L"configuracion"},
      {"bad --dns", connections, {L"--dns", L"mal_nombre"}, L"aplicar", 4, L"uso", L"uso"},
      {"wrong key", [](Run& t) {
         vektest::WriteConnectionFile(t.folder, vektest::WholeRunOriginal());
         // The key is changed after the file is written, so the two no longer match. What the run
         // can tell from that depends on BareStandIn(), which selects the expected reason; the
         // outcome and the exit code are the same either way.
         t.settings.settings->fileCipherKey = "OtraClav";
       },
       {}, L"comprobar", 1, L"fallido", vektest::BareStandIn() ? L"noConexiones" : L"noDescifra"},
      {"no such copy", connections, {L"no-existe.cfg"}, L"restaurar", 1, L"fallido", L"copiaNoEncontrada"},
      {"no recorded copy", connections, {L"--ultima"}, L"restaurar", 1, L"fallido", L"sinCopiaRegistrada"},
      {"nothing to recover: the file is healthy", connections, {}, L"recuperar", 0, L"sinCambios", L"archivoSano"},
      {"nothing to recover from", [](Run& t) { vektest::WriteBytes(t.Cfg(), "dañado"); }, {}, L"recuperar", 1,
       L"fallido", L"nadaQueRecuperar"},
      {"a named plaintext shown, not confirmed",
       [](Run& t) {
         vektest::WriteBytes(t.Cfg(), "dañado");
         vektest::WriteBytes(t.folder.File("conexiones.txt"), vektest::WholeRunOriginal());
       },
       {L"conexiones.txt"}, L"recuperar", 2, L"pendiente", L"sinConfirmar"},
      {"work folder left",
       [](Run& t) {
         vektest::WriteConnectionFile(t.folder, vektest::WholeRunOriginal());
         // The failure scripted here carries AccessDenied, as the one in the next case does, yet
         // the reason differs: the connection file is already written by then, so the run reports
         // the folder left behind and ends with 3, not 1.
         t.platform.FailFrom(Op::RemoveWorkFolder, 2, L"no se puede eliminar", vek::Reason::AccessDenied);
       },
       {}, L"aplicar", 3, L"escritoConAviso", L"carpetaDeTrabajoQueda"},
      {"a file call refused",
       [](Run& t) {
         vektest::WriteConnectionFile(t.folder, vektest::WholeRunOriginal());
         t.platform.FailOn(Op::ReadWholeFile, 1, L"permiso denegado", vek::Reason::AccessDenied);
       },
       {}, L"comprobar", 1, L"fallido", L"permisoDenegado"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made inside the loop, so that the settings, files and scripted failures of one case do not
    // carry over to the next.
    Run run;
    c.prepare(run);
    std::vector<std::wstring> options = c.arguments;
    options.push_back(L"--json");
    const vek::cli::Output output = run.Cli(c.command, options);
    EXPECT_EQ(output.exitCode, c.exitCode) << Utf8(output.out);
    const vek::cli::JsonValue json = Json(output);
    EXPECT_EQ(Text(json, L"outcome"), c.outcome);
    EXPECT_EQ(Text(json, L"reason"), c.reason);
    // The next line dereferences this member, so its absence has to end the test here.
    ASSERT_TRUE(json.Member(L"exitCode"));
    // The number inside the JSON must equal the exit code checked above. A member that is not an
    // integer gives an empty optional, which equals no number.
    EXPECT_EQ(json.Member(L"exitCode")->Integer(), c.exitCode);
  }
}

// The folder in use by another run, and a folder whose name the code page cannot hold.
TEST_F(Outcomes, RefusalsBeforeAnythingIsReadHaveTheirReasons) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  {
    // The claim is held in a variable so that it is still alive while comprobar runs; the inner
    // block ends it before the second run.
    const auto claim = platform.ClaimFolder(vek::ToAnsi(folder.Text()));
    ASSERT_TRUE(claim);
    const vek::cli::JsonValue busy = Json(Cli(L"comprobar", {L"--json"}));
    EXPECT_EQ(Text(busy, L"reason"), L"carpetaOcupada");
  }
  // This form of Cli takes the whole line as given, which lets the test name a folder other than
  // its own. Nothing creates that folder: the refusal comes from its name, not from what it holds.
  const vek::cli::Output lossy = Cli(std::vector<std::wstring>{L"comprobar", folder.Text() + L"\\Łódź", L"--json"});
  EXPECT_EQ(lossy.exitCode, 1);
  EXPECT_EQ(Text(Json(lossy), L"reason"), L"rutaNoAnsi");
}

// No VEK in the folder is no failure: the run says so where results go.
TEST_F(Outcomes, NoVekHereIsAResultNotAnError) {
  // Nothing has been written to the folder, so the run finds no files.
  const vek::cli::Output run = Cli(L"comprobar");
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_TRUE(Contains(run.out, vek::FilesNotFound() + L"\r\n")) << Utf8(run.out);
  EXPECT_TRUE(run.err.empty()) << Utf8(run.err);
  EXPECT_FALSE(platform.Called(Op::DecryptFile));
  // The run stops before it claims the folder or decrypts anything, so looking at a computer
  // without VEK holds up no other run there.
  EXPECT_FALSE(platform.Called(Op::ClaimFolder));
}

// Also checks that the option is taken in capitals, that the help opens with the same version, and
// that --version together with another option is a usage error, exit code 4.
TEST_F(Outcomes, VersionIsTheOneTheProgramIsGiven) {
  const vek::cli::Output version = Cli(std::vector<std::wstring>{L"--VERSION"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, L"VekDnsCmd 9.8.7\r\n");
  EXPECT_TRUE(version.err.empty());
  const vek::cli::Output help = Cli(std::vector<std::wstring>{L"--ayuda"});
  // rfind with position 0 looks at the start of the text alone, so a result of 0 means that the
  // help begins with these words.
  EXPECT_EQ(help.out.rfind(L"VekDnsCmd 9.8.7: ", 0), 0u) << Utf8(help.out);
  EXPECT_EQ(Cli(std::vector<std::wstring>{L"--version", L"--json"}).exitCode, 4);
}

// The record is one line, in ASCII, with every field; it is exactly what a
// script may rely on, so it is spelt out here.
TEST_F(Outcomes, RecordIsOneLineWithEveryField) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  const vek::cli::Output apply = Cli(L"aplicar", {L"--copia", L"--registro", L"\\\\srv\\registros\\PC001.jsonl"});
  ASSERT_EQ(apply.exitCode, 0) << Utf8(apply.err);
  ASSERT_EQ(recordsWritten.size(), 1u);
  EXPECT_EQ(recordsWritten[0].path, L"\\\\srv\\registros\\PC001.jsonl");
  // The paths differ from run to run, so they are put into the expected line through JsonString.
  // Its result includes the quotes and can follow a colon directly; within the message the same
  // text is used with its first and last characters cut off, so "C:\\X" goes in as C:\\X.
  const std::string folderJson = Utf8(vek::cli::JsonString(folder.Text()));
  const std::string copyJson = Utf8(vek::cli::JsonString(folder.Text() + L"\\" + vek::FromAnsi(vektest::kCopyName)));
  const std::string cfgJson = Utf8(vek::cli::JsonString(CfgText()));
  EXPECT_EQ(recordsWritten[0].line,
            "{\"time\":\"2026-12-18T17:45:02Z\",\"computer\":\"PC001\",\"account\":\"EMPRESA\\\\admin\","
            "\"version\":\"9.8.7\",\"command\":\"aplicar\",\"folder\":" + folderJson +
                ",\"host\":\"vek.empresa.es\",\"resolved\":null,\"outcome\":\"hecho\",\"reason\":\"hecho\",\"exitCode\":0,"
                "\"records\":4,\"lanRecords\":2,\"changes\":4,\"copy\":" + copyJson +
                ",\"message\":\"Copia cifrada del archivo de conexiones, tal como estaba: \\u00ab" +
                copyJson.substr(1, copyJson.size() - 2) +
                "\\u00bb.\\r\\nSe ha actualizado el archivo de conexiones \\u00ab" +
                cfgJson.substr(1, cfgJson.size() - 2) +
                "\\u00bb al DNS vek.empresa.es: 4 conexiones cambiadas, comprobado al descifrarlo de nuevo.\"}\r\n");
  // The cast matters where char is signed: a byte 0xC3 would be -61 there and pass as less than
  // 0x80.
  for (const char c : recordsWritten[0].line) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << recordsWritten[0].line;
  EXPECT_TRUE(vek::cli::ReadJson(recordsWritten[0].line));
}

// Every run with --registro leaves its record, --json runs and lines that are
// wrong included, and none gives away the key; a run without it leaves none.
TEST_F(Outcomes, EveryRunWithARecordFileLeavesItsRecord) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  // This run and the next have no --registro, so the list must still be empty after both.
  Cli(L"comprobar");
  Cli(std::vector<std::wstring>{L"--ayuda"});
  EXPECT_TRUE(recordsWritten.empty());
  struct Case {
    std::vector<std::wstring> arguments;
    std::wstring outcome;
    std::wstring record;  // where it went
  };
  // The order counts: comprobar expects pendiente and so must come before the last case, whose
  // aplicar changes the file. In the lines that are wrong the record's path is still picked out,
  // and when the option is given twice the first path, a.jsonl, gets the record.
  const Case cases[] = {
      {{L"comprobar", folder.Text(), L"--json", L"--registro", L"r.jsonl"}, L"pendiente", L"r.jsonl"},
      {{L"aplicar", L"--registro", L"r.jsonl"}, L"uso", L"r.jsonl"},  // no folder
      {{L"aplicar", folder.Text(), L"--registro", L"a.jsonl", L"--registro", L"b.jsonl"}, L"uso", L"a.jsonl"},
      {{L"borrar", L"--REGISTRO", L"r.jsonl", L"--json"}, L"uso", L"r.jsonl"},
      {{L"aplicar", folder.Text(), L"--registro", L"r.jsonl"}, L"hecho", L"r.jsonl"},
  };
  // Makes the key in use the very text searched for below, so that the search would find it if it
  // leaked.
  settings.settings->fileCipherKey = vektest::kTestKey;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    // Without this the records of earlier cases would add up and the count of one would fail from
    // the second case on.
    recordsWritten.clear();
    Cli(c.arguments);
    ASSERT_EQ(recordsWritten.size(), 1u);
    EXPECT_EQ(recordsWritten[0].path, c.record);
    const auto record = vek::cli::ReadJson(recordsWritten[0].line);
    ASSERT_TRUE(record) << recordsWritten[0].line;
    EXPECT_EQ(Text(*record, L"outcome"), c.outcome);
    EXPECT_EQ(recordsWritten[0].line.find(vektest::kTestKey), std::string::npos) << "the key is in the record";
  }
  // A settings file that cannot be read names nothing of it but its problem.
  recordsWritten.clear();
  // The bad value still contains the whole key, so a message that quoted the line or the value
  // would be caught by the search below.
  settings = vek::ParseSettings(std::string("[VEK]\nDnsHostName=vek.empresa.es\nFileCipherKey=") + vektest::kTestKey +
                                    "x\n",
                                L"VekDns.ini");
  Cli(L"aplicar", {L"--registro", L"r.jsonl"});
  ASSERT_EQ(recordsWritten.size(), 1u);
  EXPECT_EQ(recordsWritten[0].line.find(vektest::kTestKey), std::string::npos) << recordsWritten[0].line;
}

// A record that cannot be written is said on standard error, --json or not,
// and the exit code stays the work's.
TEST_F(Outcomes, ARecordNotWrittenIsSaidAndChangesNoExitCode) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  recordProblem = L"el archivo está siendo usado por otro proceso";
  for (const bool json : {false, true}) {
    std::vector<std::wstring> options = {L"--registro", L"r.jsonl"};
    if (json) options.push_back(L"--json");
    const vek::cli::Output check = Cli(L"comprobar", options);
    EXPECT_EQ(check.exitCode, 2);
    // Compared whole, so standard error holds this one line and nothing else, and the JSON on
    // standard output stays readable by itself.
    EXPECT_EQ(check.err, texts::RecordNotWritten(L"r.jsonl", recordProblem) + L"\r\n");
    // Checks both ways: with --json the output starts with a brace, and without it it must not.
    EXPECT_EQ(json, check.out.rfind(L"{", 0) == 0) << Utf8(check.out);
  }
}

// --json keeps the fields it had and adds those of the record.
TEST_F(Outcomes, JsonSaysWhoRanItWhereAndWhen) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  const vek::cli::JsonValue json = Json(Cli(L"comprobar", {L"--json"}));
  // Compares the names in order as well, so a field added, dropped or moved fails here. The record
  // has its own order, with the time first.
  EXPECT_EQ(json.names,
            (std::vector<std::wstring>{L"command", L"folder", L"host", L"resolved", L"records", L"lanRecords", L"trailingBytes",
                                       L"changes", L"copy", L"recovered", L"notices", L"outcome", L"exitCode",
                                       L"message", L"reason", L"version", L"computer", L"account", L"time"}));
  EXPECT_EQ(Text(json, L"version"), L"9.8.7");
  EXPECT_EQ(Text(json, L"computer"), L"PC001");
  EXPECT_EQ(Text(json, L"account"), L"EMPRESA\\admin");
  EXPECT_EQ(Text(json, L"time"), L"2026-12-18T17:45:02Z");
}

TEST(ReasonCodes, AreDistinctWordsOfAsciiLetters) {
  const std::vector<const char*> codes = vek::cli::ReasonCodes();
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // Copied to a std::string so that the comparison below is of characters, not of two pointers.
    const std::string code = codes[i];
    EXPECT_FALSE(code.empty());
    for (const char c : code) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << code;
    // Compares each code with those before it, which covers every pair once: the third code is
    // compared with the first and the second.
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(code, codes[j]);
  }
}

// Which outcomes need a person: resumen lists them, and the guide says so.
TEST(ReasonCodes, SayWhichOutcomesNeedAPerson) {
  struct Case {
    const wchar_t* outcome;
    const wchar_t* reason;
    bool person;
  };
  // Under fallido it is the reason that decides: archivoEnUso needs nobody, permisoDenegado does.
  // A reason that is not known, as in unMotivoDeOtraVersion, counts as needing a person, so that
  // it is listed and not passed over.
  const Case cases[] = {
      {L"hecho", L"hecho", false},
      {L"sinCambios", L"sinCambios", false},
      {L"pendiente", L"pendiente", false},
      {L"noInstalado", L"noInstalado", false},
      {L"fallido", L"archivoEnUso", false},
      {L"fallido", L"carpetaOcupada", false},
      {L"fallido", L"carpetaRetenida", true},
      {L"fallido", L"cambiadoEntretanto", false},
      {L"fallido", L"nombresDeCopiaAgotados", false},
      {L"fallido", L"memoria", false},
      {L"fallido", L"noConexiones", true},
      {L"fallido", L"permisoDenegado", true},
      {L"fallido", L"unMotivoDeOtraVersion", true},
      {L"escritoConAviso", L"carpetaDeTrabajoQueda", true},
      {L"uso", L"configuracion", true},
      {L"uso", L"uso", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vek::cli::NeedsPerson(c.outcome, c.reason), c.person) << Utf8(c.outcome) << " " << Utf8(c.reason);
  }
}

}  // namespace
