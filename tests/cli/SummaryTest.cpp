// resumen: records of many machines read back, each machine counted by its
// last one, and whatever is not a record counted apart.
#include <filesystem>

#include "CliSupport.h"
#include "CliTexts.h"
#include "JsonReader.h"
#include "Summary.h"
#include "../store/WholeRun.h"

namespace {

using vek::cli::RecordTally;
using vektest::Contains;
using vektest::Utf8;
namespace texts = vek::cli::texts;

// A record line as the program writes it, with what resumen reads in it.
std::string Record(const std::string& computer, const std::string& time, const std::string& outcome,
                   const std::string& reason, int exitCode = 0) {
  return "{\"time\":\"" + time + "\",\"computer\":\"" + computer +
         "\",\"account\":\"EMPRESA\\\\admin\",\"version\":\"1.0.0\",\"command\":\"aplicar\",\"folder\":\"C:\\\\VEK\","
         "\"host\":\"vek.empresa.es\",\"outcome\":\"" + outcome + "\",\"reason\":\"" + reason +
         "\",\"exitCode\":" + std::to_string(exitCode) +
         ",\"records\":7,\"lanRecords\":4,\"changes\":6,\"copy\":null,\"message\":\"\"}\r\n";
}

RecordTally Tally(const std::vector<std::string>& files) {
  RecordTally tally;
  for (std::size_t i = 0; i < files.size(); ++i) {
    tally.BeginFile(L"registro" + std::to_wstring(i) + L".jsonl");
    // A byte at a time: a line may arrive in any number of pieces.
    for (const char c : files[i]) tally.Take(std::string_view(&c, 1));
    tally.EndFile();
  }
  tally.Finish();
  return tally;
}

TEST(Summary, CountsEachMachineByItsLastRecord) {
  const RecordTally tally = Tally({
      Record("PC1", "2026-12-18T08:00:00Z", "fallido", "archivoEnUso", 1) +
          Record("PC1", "2026-12-18T10:00:00Z", "hecho", "hecho") +
          // written later, but of an earlier run: its time says so
          Record("PC1", "2026-12-18T09:00:00Z", "fallido", "noConexiones", 1) +
          Record("PC2", "2026-12-18T09:00:00Z", "pendiente", "pendiente", 2) +
          // the same second: the one read later counts
          Record("PC2", "2026-12-18T09:00:00Z", "hecho", "hecho"),
      // Another file, and the same machine whatever the case of its name.
      Record("pc3", "2026-12-18T09:00:00Z", "sinCambios", "sinCambios") +
          Record("PC3", "2026-12-18T11:00:00Z", "fallido", "noConexiones", 1) +
          Record("PC4", "2026-12-18T11:00:00Z", "noInstalado", "noInstalado", 5) +
          // Failures that pass: a retry is due, nobody need look.
          Record("PC5", "2026-12-18T11:00:00Z", "fallido", "vekAbierto", 6) +
          Record("PC6", "2026-12-18T11:00:00Z", "fallido", "dnsNoResuelve", 6),
  });
  EXPECT_EQ(tally.records, 10u);
  EXPECT_EQ(tally.invalid, 0u);
  ASSERT_EQ(tally.machines.size(), 6u);
  EXPECT_EQ(tally.Machine(L"PC1")->outcome, L"hecho");
  EXPECT_EQ(tally.Machine(L"PC2")->outcome, L"hecho");
  EXPECT_EQ(tally.Machine(L"PC3")->reason, L"noConexiones");
  // By class, a person's first; then by machines, outcome and reason.
  const std::vector<RecordTally::Group> groups = tally.Groups();
  ASSERT_EQ(groups.size(), 5u);
  EXPECT_EQ(groups[0].reason, L"noConexiones");
  EXPECT_EQ(groups[0].reasonClass, vek::cli::ReasonClass::Person);
  EXPECT_EQ(groups[1].reason, L"dnsNoResuelve");
  EXPECT_EQ(groups[2].reason, L"vekAbierto");
  EXPECT_EQ(groups[2].reasonClass, vek::cli::ReasonClass::Later);
  EXPECT_EQ(groups[3].outcome, L"hecho");
  EXPECT_EQ(groups[3].machines, 2u);
  EXPECT_EQ(groups[4].outcome, L"noInstalado");
  EXPECT_EQ(groups[4].reasonClass, vek::cli::ReasonClass::Fine);
  const auto people = tally.NeedPerson();
  ASSERT_EQ(people.size(), 1u);
  EXPECT_EQ(people[0]->computer, L"PC3");
}

// What is not a record is counted and named, and the rest is read on.
TEST(Summary, CountsWhatIsNotARecordAndReadsOn) {
  const std::string good = Record("PC1", "2026-12-18T08:00:00Z", "hecho", "hecho");
  const auto without = [&good](const std::string& field) {
    std::string line = good;
    const std::size_t at = line.find(",\"" + field + "\":");
    const std::size_t end = line.find_first_of(",}", line.find(':', at + 2) + (field == "time" ? 22 : 1));
    return line.erase(at, end - at);
  };
  const auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string line = good;
    return line.replace(line.find(from), from.size(), to);
  };
  const std::string bad[] = {
      "esto no es un registro\r\n",
      good.substr(0, 40) + "\r\n",                                      // cut short
      "[" + good.substr(0, good.size() - 2) + "]\r\n",                  // no object
      without("computer"), without("outcome"), without("reason"), without("exitCode"),
      replaced("\"exitCode\":0", "\"exitCode\":\"0\""),                 // a number as text
      replaced("\"exitCode\":0", "\"exitCode\":0.5"),
      replaced("2026-12-18T08:00:00Z", "18/12/2026 08:00:00"),          // another time format
      replaced("2026-12-18T08:00:00Z", "2026-12-18T08:00:00+01:00"),
      replaced("2026-12-18T08:00:00Z", "2026-13-18T08:00:00Z"),          // no such month
      replaced("2026-12-18T08:00:00Z", "2026-12-18T24:00:00Z"),          // nor hour
      replaced("\"PC1\"", "\"\""),                                      // a machine with no name
      replaced("\"command\":\"aplicar\"", "\"command\":7"),             // a field of another type
      replaced("}\r\n", ",\"computer\":\"PC2\"}\r\n"),                  // a name twice
      std::string(RecordTally::kMaxLine + 10, ' ') + "{}\r\n",          // too long a line
  };
  std::string file = "\xEF\xBB\xBF" + good + "\r\n  \r\n";  // a byte order mark and blank lines: nothing wrong
  for (const std::string& line : bad) file += line + good;
  file += Record("PC9", "2026-12-18T08:00:00Z", "hecho", "hecho").substr(0, 300);  // the last line, without its end
  const RecordTally tally = Tally({file, good});
  EXPECT_EQ(tally.invalid, std::size(bad));
  EXPECT_EQ(tally.records, std::size(bad) + 3);
  ASSERT_EQ(tally.namedInvalid.size(), std::size(bad));
  EXPECT_EQ(tally.namedInvalid[0], std::make_pair(std::wstring(L"registro0.jsonl"), std::size_t{4}));
  EXPECT_EQ(tally.namedInvalid[1].second, 6u);  // each bad line is followed by a good one
  EXPECT_TRUE(tally.Machine(L"PC9"));
}

TEST(Summary, NamesOnlyTheFirstInvalidLines) {
  std::string junk;
  for (std::size_t i = 0; i < RecordTally::kNamedInvalid + 5; ++i) junk += "x\n";
  const RecordTally tally = Tally({junk});
  EXPECT_EQ(tally.invalid, RecordTally::kNamedInvalid + 5);
  EXPECT_EQ(tally.namedInvalid.size(), RecordTally::kNamedInvalid);
}

// A file of records as resumen is given it: its name, its last write, its bytes.
struct RecordFile {
  std::wstring name, lastWrite;
  std::string bytes;
};

RecordTally TallyFiles(const std::vector<RecordFile>& files) {
  RecordTally tally;
  for (const RecordFile& file : files) {
    tally.BeginFile(L"\\\\servidor\\registros\\" + file.name, file.lastWrite);
    tally.Take(file.bytes);
    tally.EndFile();
  }
  tally.Finish();
  return tally;
}

// A line trusted only as far as its file: in a machine's own file, a line of
// another machine; a time later than its file's last write; and what no
// record of a run that went well says.
TEST(Summary, TrustsALineOnlyAsFarAsItsFile) {
  constexpr wchar_t kWritten[] = L"2026-12-18T17:45:02Z";
  struct Case {
    const char* what;
    std::vector<RecordFile> files;
    bool perMachine;
    std::size_t suspect;
    std::vector<std::pair<std::wstring, std::wstring>> states;  // a machine and its last outcome ("": none)
    std::vector<std::wstring> people;                           // the machines that need a person
  };
  const Case cases[] = {
      {"a line in PC001's own file naming PC002 does not hide PC002's failure",
       {{L"PC001.jsonl", kWritten,
         Record("PC001", "2026-12-18T10:00:00Z", "hecho", "hecho") +
             Record("PC002", "2026-12-18T12:00:00Z", "hecho", "hecho")},
        {L"PC002.jsonl", kWritten, Record("PC002", "2026-12-18T11:00:00Z", "fallido", "noConexiones", 1)}},
       true, 1, {{L"PC001", L"hecho"}, {L"PC002", L"fallido"}}, {L"PC002"}},
      {"nor does the time 9999-12-31T23:59:59Z in the machine's own file",
       {{L"PC001.jsonl", kWritten,
         Record("PC001", "2026-12-18T10:00:00Z", "fallido", "noConexiones", 1) +
             Record("PC001", "9999-12-31T23:59:59Z", "hecho", "hecho")}},
       true, 1, {{L"PC001", L"fallido"}}, {L"PC001"}},
      {"ten minutes past the file's last write are the clocks'; a second more is not",
       {{L"PC001.jsonl", kWritten,
         Record("PC001", "2026-12-18T10:00:00Z", "fallido", "noConexiones", 1) +
             Record("PC001", "2026-12-18T17:55:02Z", "hecho", "hecho")},
        {L"PC003.jsonl", kWritten,
         Record("PC003", "2026-12-18T10:00:00Z", "fallido", "noConexiones", 1) +
             Record("PC003", "2026-12-18T17:55:03Z", "hecho", "hecho")}},
       true, 1, {{L"PC001", L"hecho"}, {L"PC003", L"fallido"}}, {L"PC003"}},
      {"a file whose last write cannot be told doubts no time",
       {{L"PC001.jsonl", L"", Record("PC001", "9999-12-31T23:59:59Z", "hecho", "hecho")}},
       true, 0, {{L"PC001", L"hecho"}}, {}},
      {"in a file of every machine, every line counts",
       {{L"registros.jsonl", kWritten,
         Record("PC001", "2026-12-18T10:00:00Z", "hecho", "hecho") +
             Record("PC002", "2026-12-18T10:00:00Z", "fallido", "noConexiones", 1)}},
       false, 0, {{L"PC001", L"hecho"}, {L"PC002", L"fallido"}}, {L"PC002"}},
      {"a machine's file of nothing but another's lines cannot make the others' files shared",
       {{L"PC001.jsonl", kWritten, Record("PC002", "2026-12-18T12:00:00Z", "hecho", "hecho")},
        {L"PC002.jsonl", kWritten, Record("PC002", "2026-12-18T11:00:00Z", "fallido", "noConexiones", 1)},
        {L"PC003.jsonl", kWritten, Record("PC003", "2026-12-18T11:00:00Z", "hecho", "hecho")}},
       true, 1, {{L"PC001", L""}, {L"PC002", L"fallido"}, {L"PC003", L"hecho"}}, {L"PC002"}},
      {"a file planted among the machines' speaks for no machine",
       {{L"PC001.jsonl", kWritten, Record("PC001", "2026-12-18T11:00:00Z", "hecho", "hecho")},
        {L"PC002.jsonl", kWritten, Record("PC002", "2026-12-18T11:00:00Z", "fallido", "noConexiones", 1)},
        {L"todos.jsonl", kWritten,
         Record("PC002", "2026-12-18T12:00:00Z", "hecho", "hecho") +
             Record("PC002", "2026-12-18T12:00:01Z", "hecho", "hecho")}},
       true, 2, {{L"PC001", L"hecho"}, {L"PC002", L"fallido"}}, {L"PC002"}},
      {"a machine's name in any case is its file's",
       {{L"pc001.JSONL", kWritten, Record("PC001", "2026-12-18T11:00:00Z", "hecho", "hecho")}},
       true, 0, {{L"PC001", L"hecho"}}, {}},
      {"an outcome of no version known needs a person, and so does done with an exit code that says otherwise",
       {{L"registros.jsonl", kWritten,
         Record("PC001", "2026-12-18T10:00:00Z", "reintentado", "hecho") +
             Record("PC002", "2026-12-18T10:00:00Z", "hecho", "hecho", 1) +
             Record("PC003", "2026-12-18T10:00:00Z", "sinCambios", "sinCambios", 3) +
             Record("PC004", "2026-12-18T10:00:00Z", "hecho", "hecho") +
             Record("PC005", "2026-12-18T10:00:00Z", "pendiente", "pendiente", 2)}},
       false, 0, {{L"PC001", L"reintentado"}, {L"PC004", L"hecho"}}, {L"PC001", L"PC002", L"PC003"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordTally tally = TallyFiles(c.files);
    EXPECT_EQ(tally.perMachineFiles, c.perMachine);
    EXPECT_EQ(tally.suspect, c.suspect);
    EXPECT_EQ(tally.namedSuspect.empty(), c.suspect == 0);
    EXPECT_EQ(tally.invalid, 0u);
    for (const auto& [key, outcome] : c.states) {
      const vek::cli::MachineRecord* machine = tally.Machine(key);
      EXPECT_EQ(machine ? machine->outcome : L"", outcome) << Utf8(key);
    }
    std::vector<std::wstring> people;
    for (const vek::cli::MachineRecord* person : tally.NeedPerson()) people.push_back(person->computer);
    EXPECT_EQ(people, c.people);
  }
}

// Every suspect line is counted; of each machine named in another's file,
// its first line there is named, for the first machines so named.
TEST(Summary, CountsEverySuspectLineAndNamesTheFirst) {
  std::string forged;
  for (std::size_t i = 0; i < RecordTally::kNamedSuspect + 10; ++i) {
    const std::string computer = "PC" + std::to_string(100 + i);
    forged += Record(computer, "2026-12-18T12:00:00Z", "hecho", "hecho") +
              Record(computer, "2026-12-18T12:00:01Z", "hecho", "hecho");
  }
  const RecordTally tally =
      TallyFiles({{L"PC001.jsonl", L"", Record("PC001", "2026-12-18T11:00:00Z", "hecho", "hecho") + forged},
                  {L"PC002.jsonl", L"", Record("PC002", "2026-12-18T11:00:00Z", "hecho", "hecho")}});
  EXPECT_EQ(tally.suspect, 2 * (RecordTally::kNamedSuspect + 10));
  ASSERT_EQ(tally.namedSuspect.size(), RecordTally::kNamedSuspect);
  EXPECT_EQ(tally.namedSuspect[0].line, 2u);
  EXPECT_EQ(tally.namedSuspect[0].computer, L"PC100");
  EXPECT_EQ(tally.namedSuspect[0].doubt, vek::cli::SuspectRecord::Doubt::OtherComputer);
  EXPECT_EQ(tally.namedSuspect[1].line, 4u);
  EXPECT_EQ(tally.machines.size(), 2u);
  EXPECT_FALSE(tally.Machine(L"PC100"));
}

// Thousands of machines in one file, each in lines far apart: counted by
// their last records as a few would be, however many of them were read
// between one of a machine's lines and the next.
TEST(Summary, CountsManyMachinesByTheirLastRecords) {
  constexpr int kMachines = 6000;
  std::string file;
  const auto each = [&file](const auto& line) {
    for (int i = 0; i < kMachines; ++i) file += line("PC" + std::to_string(i), i);
  };
  each([](const std::string& pc, int) { return Record(pc, "2026-12-18T10:00:00Z", "fallido", "noConexiones", 1); });
  each([](const std::string& pc, int) { return Record(pc, "2026-12-18T11:00:00Z", "pendiente", "pendiente", 2); });
  // Of the same second, read later: it counts. Earlier: it does not.
  each([](const std::string& pc, int i) {
    return i % 2 == 0 ? Record(pc, "2026-12-18T11:00:00Z", "hecho", "hecho")
                      : Record(pc, "2026-12-18T09:00:00Z", "fallido", "archivoEnUso", 1);
  });
  const RecordTally tally = TallyFiles({{L"registros.jsonl", L"", file}});
  EXPECT_EQ(tally.records, 3u * kMachines);
  ASSERT_EQ(tally.machines.size(), std::size_t{kMachines});
  for (int i = 0; i < kMachines; ++i) {
    const vek::cli::MachineRecord* machine = tally.Machine(L"PC" + std::to_wstring(i));
    ASSERT_TRUE(machine) << i;
    EXPECT_EQ(machine->outcome, i % 2 == 0 ? L"hecho" : L"pendiente") << i;
  }
  const std::vector<RecordTally::Group> groups = tally.Groups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].outcome, L"hecho");  // as many of each: by outcome
  EXPECT_EQ(groups[0].machines, std::size_t{kMachines / 2});
  EXPECT_EQ(groups[1].outcome, L"pendiente");
}

// Lines of tens of thousands of members, as anyone who can write a record
// file may put there: read, and counted, as the records they are.
TEST(Summary, ReadsWideLines) {
  std::string extra;
  for (int i = 0; i < 80000; ++i) extra += ",\"m" + std::to_string(i) + "\":1";
  std::string file;
  for (const char* computer : {"PC001", "PC002", "PC003"}) {
    std::string line = Record(computer, "2026-12-18T10:00:00Z", "hecho", "hecho");
    line.insert(line.rfind('}'), extra);
    ASSERT_LT(line.size(), RecordTally::kMaxLine);
    file += line;
  }
  const RecordTally tally = TallyFiles({{L"registros.jsonl", L"", file}});
  EXPECT_EQ(tally.records, 3u);
  EXPECT_EQ(tally.invalid, 0u);
  EXPECT_EQ(tally.machines.size(), 3u);
}

class SummaryCommand : public ::testing::Test, public vektest::CliRun {};

// What resumen says of forged lines, in text and in JSON: the machine whose
// real record they would have hidden is named as needing a person, and each
// suspect line by its file and line.
TEST_F(SummaryCommand, SaysWhichLinesItDoesNotTrust) {
  recordFilesWritten = vektest::kTime;
  vektest::TempFolder records;
  vektest::WriteBytes(records.File("PC001.jsonl"), Record("PC001", "2026-12-18T10:00:00Z", "hecho", "hecho") +
                                                       Record("PC002", "9999-12-31T23:59:59Z", "hecho", "hecho") +
                                                       Record("PC002", "2026-12-18T12:00:00Z", "hecho", "hecho"));
  vektest::WriteBytes(records.File("PC002.jsonl"), Record("PC002", "2026-12-18T11:00:00Z", "fallido", "noConexiones", 1));
  const std::wstring own = records.Text() + L"\\PC001.jsonl";
  const vek::cli::Output text = Cli(std::vector<std::wstring>{L"resumen", records.Text()});
  EXPECT_EQ(text.exitCode, 0) << Utf8(text.err);
  EXPECT_TRUE(Contains(text.out, texts::SummaryNeedPerson(1) + L"\r\n  PC002  2026-12-18T11:00:00Z  aplicar  fallido  "
                                                                L"noConexiones  C:\\VEK\r\n" +
                                     texts::SummarySuspectLines(2) + L"\r\n  " +
                                     texts::SummarySuspectTime(own, 2, L"9999-12-31T23:59:59Z") + L"\r\n  " +
                                     texts::SummarySuspectComputer(own, 3, L"PC002") + L"\r\n"))
      << Utf8(text.out);

  const vek::cli::Output json = Cli(std::vector<std::wstring>{L"resumen", records.Text(), L"--json"});
  const auto summary = vek::cli::ReadJson(Utf8(json.out));
  ASSERT_TRUE(summary) << Utf8(json.out);
  EXPECT_TRUE(summary->Member(L"perMachineFiles")->boolean);
  EXPECT_EQ(summary->Member(L"suspectLines")->Integer(), 2);
  const auto& suspect = summary->Member(L"suspect")->items;
  ASSERT_EQ(suspect.size(), 2u);
  EXPECT_EQ(suspect[0].Member(L"file")->text, own);
  EXPECT_EQ(suspect[0].Member(L"line")->Integer(), 2);
  EXPECT_EQ(suspect[0].Member(L"time")->text, L"9999-12-31T23:59:59Z");
  EXPECT_EQ(suspect[0].Member(L"doubt")->text, L"posteriorAlArchivo");
  EXPECT_EQ(suspect[1].Member(L"computer")->text, L"PC002");
  EXPECT_EQ(suspect[1].Member(L"time")->kind, vek::cli::JsonValue::Kind::Null);
  EXPECT_EQ(suspect[1].Member(L"doubt")->text, L"otroEquipo");
  ASSERT_EQ(summary->Member(L"needPerson")->items.size(), 1u);
  EXPECT_EQ(summary->Member(L"needPerson")->items[0].Member(L"computer")->text, L"PC002");
}

// The records that --registro writes are what resumen reads: runs of three
// outcomes, in a folder's files and a file named on its own.
TEST_F(SummaryCommand, ReadsTheRecordsThatRunsWrite) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  Cli(L"comprobar", {L"--registro", L"r"});
  Cli(L"aplicar", {L"--registro", L"r"});
  Cli(std::vector<std::wstring>{L"aplicar", L"--registro", L"r"});  // a line that is wrong
  ASSERT_EQ(recordsWritten.size(), 3u);
  vektest::TempFolder records;
  const auto write = [&](const char* name, std::size_t first, std::size_t count, const char* computer) {
    std::string bytes;
    for (std::size_t i = first; i < first + count; ++i) {
      std::string line = recordsWritten[i].line;
      line.replace(line.find("PC001"), 5, computer);
      bytes += line;
    }
    vektest::WriteBytes(records.File(name), bytes);
  };
  write("PC001.jsonl", 0, 2, "PC001");  // pendiente, then hecho
  write("PC002.JSONL", 2, 1, "PC002");  // uso
  write("notas.txt", 0, 1, "PC003");    // not a record file
  vektest::TempFolder alone;
  write("PC004.jsonl", 0, 1, "PC004");
  std::filesystem::rename(records.File("PC004.jsonl"), alone.File("PC004.jsonl"));

  const vek::cli::Output text =
      Cli(std::vector<std::wstring>{L"resumen", records.Text(), alone.Text() + L"/PC004.jsonl"});
  EXPECT_EQ(text.exitCode, 0) << Utf8(text.err);
  EXPECT_TRUE(text.err.empty());
  EXPECT_EQ(text.out, texts::SummaryTotals(4, 3, 3) + L"\r\n" + texts::SummaryByClass(2, 0, 1) + L"\r\n" +
                          texts::SummaryByOutcome() +
                          L"\r\n"
                          L"  1  persona  uso        uso\r\n"
                          L"  1  listo    hecho      hecho\r\n"
                          L"  1  listo    pendiente  pendiente\r\n" +
                          texts::SummaryNeedPerson(1) +
                          L"\r\n"
                          L"  PC002  2026-12-18T17:45:02Z  -  uso  uso  -\r\n")
      << Utf8(text.out);

  const vek::cli::Output json =
      Cli(std::vector<std::wstring>{L"resumen", records.Text(), alone.Text() + L"/PC004.jsonl", L"--json"});
  const auto summary = vek::cli::ReadJson(Utf8(json.out));
  ASSERT_TRUE(summary) << Utf8(json.out);
  EXPECT_EQ(summary->Member(L"records")->Integer(), 4);
  EXPECT_EQ(summary->Member(L"machines")->Integer(), 3);
  EXPECT_EQ(summary->Member(L"files")->Integer(), 3);
  EXPECT_EQ(summary->Member(L"outcomes")->items.size(), 3u);
  ASSERT_EQ(summary->Member(L"needPerson")->items.size(), 1u);
  EXPECT_EQ(summary->Member(L"needPerson")->items[0].Member(L"computer")->text, L"PC002");
  EXPECT_EQ(summary->Member(L"version")->text, L"9.8.7");
  EXPECT_EQ(summary->Member(L"exitCode")->Integer(), 0);
}

// What cannot be read is said, the rest is summed up, and the exit code is 1.
TEST_F(SummaryCommand, SaysWhatItCouldNotRead) {
  vektest::TempFolder empty;
  vektest::WriteBytes(folder.File("PC001.jsonl"), Record("PC001", "2026-12-18T08:00:00Z", "hecho", "hecho"));
  const std::wstring missing = folder.Text() + L"/no-existe.jsonl";
  const vek::cli::Output run =
      Cli(std::vector<std::wstring>{L"resumen", missing, empty.Text(), folder.Text() + L"/PC001.jsonl"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, texts::RecordsUnreadable(missing, L"no se encuentra el archivo") + L"\r\n" +
                         texts::NoRecordFiles(empty.Text()) + L"\r\n");
  EXPECT_TRUE(Contains(run.out, texts::SummaryTotals(1, 1, 1))) << Utf8(run.out);
  const vek::cli::Output json = Cli(std::vector<std::wstring>{L"resumen", missing, L"--json"});
  EXPECT_EQ(json.exitCode, 1);
  EXPECT_TRUE(json.err.empty());
  const auto summary = vek::cli::ReadJson(Utf8(json.out));
  ASSERT_TRUE(summary) << Utf8(json.out);
  EXPECT_EQ(summary->Member(L"problems")->items.size(), 1u);
}

TEST_F(SummaryCommand, NamesTheLinesThatAreNoRecords) {
  vektest::WriteBytes(folder.File("PC001.jsonl"), "basura\r\n" + Record("PC001", "2026-12-18T08:00:00Z", "hecho", "hecho"));
  const std::wstring file = folder.Text() + L"/PC001.jsonl";
  const vek::cli::Output run = Cli(std::vector<std::wstring>{L"resumen", file});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Contains(run.out, texts::SummaryInvalidLines(1) + L"\r\n  " + texts::SummaryInvalidLine(file, 1) + L"\r\n"))
      << Utf8(run.out);
}

}  // namespace
