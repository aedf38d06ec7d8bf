#include "Summary.h"

#include <algorithm>
#include <optional>

#include "AsciiCase.h"
#include "CliTexts.h"
#include "ConnectionFiles.h"
#include "DecimalText.h"
#include "ExitCode.h"
#include "JsonReader.h"
#include "Report.h"
#include "StableOrder.h"
#include "Text.h"
#include "Utf8Decoding.h"

namespace vek::cli {

namespace {

// The time as the records write it, 2026-12-18T17:45:02Z: so shaped, two
// times compare as their texts do.
bool IsRecordTime(const std::wstring& time) {
  // Pattern and length in one: a 0 stands for any digit, and any other character must match
  // itself. Only the shape is tested, not the range of month or hour.
  static constexpr std::wstring_view kShape = L"0000-00-00T00:00:00Z";
  if (time.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = time[i] >= L'0' && time[i] <= L'9';
    if (kShape[i] == L'0' ? !digit : time[i] != kShape[i]) return false;
  }
  return true;
}

int Digits(const std::wstring& text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - L'0');
  return value;
}

// A record's time as seconds since 1970; -1 when it is no time of any day
// (a 13th month, a 25th hour).
std::int64_t RecordSeconds(const std::wstring& time) {
  if (!IsRecordTime(time)) return -1;
  const int year = Digits(time, 0, 4), month = Digits(time, 5, 2), day = Digits(time, 8, 2);
  const int hour = Digits(time, 11, 2), minute = Digits(time, 14, 2), second = Digits(time, 17, 2);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return -1;
  // Days from 1970-01-01 in the proleptic Gregorian calendar, years counted from March.
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400, ofEra = y - era * 400;
  const std::int64_t ofYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t days = era * 146097 + ofEra * 365 + ofEra / 4 - ofEra / 100 + ofYear - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

// A line of a record file as a record: one JSON object with at least the
// machine, the time, the outcome, its reason and the exit code; the other
// fields, when there, of their types. Fields it does not know are left alone:
// a later version may add some.
std::optional<MachineRecord> ParseRecord(std::string_view line) {
  const std::optional<JsonValue> value = ReadJson(line);
  if (!value || value->kind != JsonValue::Kind::Object) return std::nullopt;
  MachineRecord record;
  const auto text = [&value](const wchar_t* name, std::wstring& into, bool required) {
    const JsonValue* member = value->Member(name);
    if (member == nullptr || member->kind == JsonValue::Kind::Null) return !required;
    if (member->kind != JsonValue::Kind::String) return false;
    into = member->text;
    return !required || !into.empty();
  };
  if (!text(L"computer", record.computer, true) || !text(L"time", record.time, true) ||
      RecordSeconds(record.time) < 0 || !text(L"outcome", record.outcome, true) ||
      !text(L"reason", record.reason, true) || !text(L"account", record.account, false) ||
      !text(L"version", record.version, false) || !text(L"command", record.command, false) ||
      !text(L"folder", record.folder, false)) {
    return std::nullopt;
  }
  const JsonValue* exitCode = value->Member(L"exitCode");
  const std::optional<std::int64_t> code = exitCode == nullptr ? std::nullopt : exitCode->Integer();
  if (!code) return std::nullopt;
  record.exitCode = *code;
  return record;
}

// A machine's name as Windows compares it: NetBIOS names are the same in any case.
std::wstring MachineKey(std::wstring name) { return AsciiUppered(std::move(name)); }

// How a record file's name ends, in any case.
constexpr std::wstring_view kRecordEnd = L".jsonl";

bool IsRecordFile(const std::wstring& name) {
  return name.size() > kRecordEnd.size() &&
         SameAsciiNoCase(std::wstring_view(name).substr(name.size() - kRecordEnd.size()), kRecordEnd);
}

bool NameBefore(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](wchar_t x, wchar_t y) { return AsciiLower(x) < AsciiLower(y); });
}

// Compares a whole record with a bare key, as lower_bound needs to search without building a
// record.
bool KeyBefore(const MachineRecord& machine, std::wstring_view key) { return machine.key < key; }

// The records of `records` from `from` on, one for each machine, by key: of
// one machine, the later by its time, of two in the same second the one read
// later; with the first line and the number of the machine's records.
void Fold(std::vector<MachineRecord>& records, std::size_t from) {
  Reorder(records, from, StableOrder(records.size() - from, [&records, from](std::size_t a, std::size_t b) {
            return records[from + a].key < records[from + b].key;
          }));
  std::size_t kept = from;
  for (std::size_t i = from; i < records.size(); ++i) {
    if (kept > from && records[kept - 1].key == records[i].key) {
      MachineRecord& last = records[kept - 1];
      const std::size_t first = last.firstLine, lines = last.lines + records[i].lines;
      if (records[i].time >= last.time) last = std::move(records[i]);
      last.firstLine = first;
      last.lines = lines;
    } else {
      if (kept != i) records[kept] = std::move(records[i]);
      ++kept;
    }
  }
  records.erase(records.begin() + static_cast<std::ptrdiff_t>(kept), records.end());
}

// The computer a record file's name says: PC001 of \\servidor\registros\pc001.jsonl.
std::wstring FileKey(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  std::wstring name = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
  if (IsRecordFile(name)) name.resize(name.size() - kRecordEnd.size());
  return MachineKey(std::move(name));
}

// The outcomes a record may carry; any other is of no version this one knows.
bool KnownOutcome(const std::wstring& outcome) {
  for (const std::wstring_view known : kOutcomes) {
    if (outcome == known) return true;
  }
  return false;
}

constexpr ReasonClass kClasses[] = {ReasonClass::Fine, ReasonClass::Later, ReasonClass::Person};

std::size_t ClassMachines(const std::vector<RecordTally::Group>& groups, ReasonClass reasonClass) {
  std::size_t machines = 0;
  for (const RecordTally::Group& group : groups) machines += group.reasonClass == reasonClass ? group.machines : 0;
  return machines;
}

// The items of a JSON array that Raw opened with "[", each written by
// `write`, and its end.
template <typename Item, typename Write>
void AppendItems(std::wstring& out, const std::vector<Item>& items, Write write) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += L',';
    write(items[i]);
  }
  out += L']';
}

void AppendGroupJson(std::wstring& out, const RecordTally::Group& group) {
  JsonFields fields(out);
  fields.Text(L"class", ClassWord(group.reasonClass));
  fields.Text(L"outcome", group.outcome).Text(L"reason", group.reason);
  fields.Number(L"machines", static_cast<std::int64_t>(group.machines)).Close();
}

void AppendPersonJson(std::wstring& out, const MachineRecord& r) {
  JsonFields fields(out);
  fields.Text(L"computer", r.computer).Text(L"time", r.time).Text(L"account", r.account);
  fields.Text(L"command", r.command).Text(L"folder", r.folder).Text(L"outcome", r.outcome);
  fields.Text(L"reason", r.reason).Number(L"exitCode", r.exitCode).Close();
}

void AppendSuspectJson(std::wstring& out, const SuspectRecord& r) {
  JsonFields fields(out);
  fields.Text(L"file", r.file).Number(L"line", static_cast<std::int64_t>(r.line)).Text(L"computer", r.computer);
  fields.TextOrNull(L"time", r.time);
  fields.Text(L"doubt", r.doubt == SuspectRecord::Doubt::OtherComputer ? L"otroEquipo" : L"posteriorAlArchivo");
  fields.Close();
}

// resumen --json: one object, and its line's end.
void AppendSummaryJson(std::wstring& out, const RecordTally& tally, const std::vector<RecordTally::Group>& groups,
                       const std::vector<const MachineRecord*>& people, const std::vector<std::wstring>& problems,
                       int exitCode, const std::wstring& version) {
  JsonFields fields(out);
  fields.Text(L"command", CommandName(Command::Summary)).Number(L"files", static_cast<std::int64_t>(tally.files));
  fields.Number(L"records", static_cast<std::int64_t>(tally.records));
  fields.Number(L"machines", static_cast<std::int64_t>(tally.machines.size()));
  fields.Number(L"invalidLines", static_cast<std::int64_t>(tally.invalid)).Raw(L"classes", L"");
  JsonFields classes(out);
  for (const ReasonClass each : kClasses) {
    classes.Number(ClassWord(each), static_cast<std::int64_t>(ClassMachines(groups, each)));
  }
  classes.Close();
  fields.Raw(L"outcomes", L"[");
  AppendItems(out, groups, [&out](const RecordTally::Group& group) { AppendGroupJson(out, group); });
  fields.Raw(L"needPerson", L"[");
  AppendItems(out, people, [&out](const MachineRecord* person) { AppendPersonJson(out, *person); });
  fields.Raw(L"invalid", L"[");
  AppendItems(out, tally.namedInvalid, [&out](const std::pair<std::wstring, std::size_t>& invalid) {
    JsonFields line(out);
    line.Text(L"file", invalid.first).Number(L"line", static_cast<std::int64_t>(invalid.second)).Close();
  });
  fields.Raw(L"perMachineFiles", tally.perMachineFiles ? L"true" : L"false");
  fields.Number(L"suspectLines", static_cast<std::int64_t>(tally.suspect)).Raw(L"suspect", L"[");
  AppendItems(out, tally.namedSuspect, [&out](const SuspectRecord& suspect) { AppendSuspectJson(out, suspect); });
  fields.Texts(L"problems", problems);
  fields.Number(L"exitCode", exitCode).Text(L"version", version);
  fields.Close();
  out += L"\r\n";
}

// The machines by class, and by outcome and reason, as a table.
void AppendGroupsText(std::wstring& out, const std::vector<RecordTally::Group>& groups) {
  out += texts::SummaryByClass(ClassMachines(groups, ReasonClass::Fine), ClassMachines(groups, ReasonClass::Later),
                               ClassMachines(groups, ReasonClass::Person)) +
         L"\r\n";
  out += texts::SummaryByOutcome() + L"\r\n";
  std::vector<std::wstring> cells;
  for (const RecordTally::Group& group : groups) {
    cells.push_back(DecimalText(group.machines));
    cells.push_back(ClassWord(group.reasonClass));
    cells.push_back(Cell(group.outcome));
    cells.push_back(Cell(group.reason));
  }
  out += Table(cells, 4, true, L"  ");
}

// The machines that need a person, a row each.
void AppendPeopleText(std::wstring& out, const std::vector<const MachineRecord*>& people) {
  std::vector<std::wstring> cells;
  for (const MachineRecord* r : people) {
    for (const std::wstring* text : {&r->computer, &r->time, &r->command, &r->outcome, &r->reason, &r->folder}) {
      // A record of a line that was not understood names no command and no folder.
      cells.push_back(text->empty() ? std::wstring(L"-") : Cell(*text));
    }
  }
  out += Table(cells, 6, false, L"  ");
}

// resumen's text, but for the problems, which go to standard error.
void AppendSummaryText(std::wstring& out, const RecordTally& tally, const std::vector<RecordTally::Group>& groups,
                       const std::vector<const MachineRecord*>& people) {
  const auto line = [&out](const std::wstring& text) { out += text + L"\r\n"; };
  line(texts::SummaryTotals(tally.records, tally.machines.size(), tally.files));
  if (!groups.empty()) AppendGroupsText(out, groups);
  line(texts::SummaryNeedPerson(people.size()));
  if (!people.empty()) AppendPeopleText(out, people);
  if (tally.suspect > 0) {
    line(texts::SummarySuspectLines(tally.suspect));
    for (const SuspectRecord& r : tally.namedSuspect) {
      line(L"  " + (r.doubt == SuspectRecord::Doubt::OtherComputer
                        ? texts::SummarySuspectComputer(r.file, r.line, r.computer)
                        : texts::SummarySuspectTime(r.file, r.line, r.time)));
    }
  }
  if (tally.invalid > 0) {
    line(texts::SummaryInvalidLines(tally.invalid));
    for (const auto& [file, number] : tally.namedInvalid) line(L"  " + texts::SummaryInvalidLine(file, number));
  }
}


// The record files a source names: the file itself, or the *.jsonl of a
// folder in the order of their names (none there is a problem).
std::vector<std::wstring> RecordFilesOf(const std::wstring& path, const Environment& environment,
                                        std::vector<std::wstring>& problems) {
  const std::optional<std::vector<std::wstring>> names =
      environment.listFolder ? environment.listFolder(path) : std::nullopt;
  if (!names) return {path};
  std::vector<std::wstring> files;
  for (const std::wstring& name : *names) {
    if (IsRecordFile(name)) files.push_back(name);
  }
  Reorder(files, 0, StableOrder(files.size(), [&files](std::size_t a, std::size_t b) {
            return NameBefore(files[a], files[b]);
          }));
  for (std::wstring& file : files) file = BuildPath(path, file);
  if (files.empty()) problems.push_back(texts::NoRecordFiles(path));
  return files;
}

// One record file's lines into the tally, as they are read; a file that
// cannot be read is a problem.
void TallyFile(RecordTally& tally, const std::wstring& file, const Environment& environment,
               std::vector<std::wstring>& problems) {
  tally.BeginFile(file);
  std::wstring lastWrite;
  bool begun = false;
  const auto take = [&](std::string_view bytes) {
    if (!begun) tally.FileWritten(lastWrite);
    begun = true;
    tally.Take(bytes);
  };
  const std::wstring why = environment.readFile ? environment.readFile(file, take, lastWrite) : std::wstring();
  tally.EndFile();
  if (why.empty()) {
    ++tally.files;
  } else {
    problems.push_back(texts::RecordsUnreadable(file, why));
  }
}

}  // namespace

void RecordTally::BeginFile(const std::wstring& name, const std::wstring& lastWrite) {
  fileNames_.push_back(name);
  fileStart_ = read_.size();
  folded_ = 0;
  pending_.clear();
  line_ = 0;
  skipping_ = false;
  FileWritten(lastWrite);
}

void RecordTally::FileWritten(const std::wstring& lastWrite) {
  const std::int64_t written = RecordSeconds(lastWrite);
  latest_ = written < 0 ? -1 : written + kClockTolerance;
}

// The bytes may be cut anywhere: "ab" and then "c\nd" give the line "abc" and leave "d" pending
// for the next call or for EndFile.
void RecordTally::Take(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    // Tested before appending, so pending_ never grows past kMaxLine however long the line is; a
    // line of exactly that length still passes.
    if (!skipping_ && pending_.size() + piece.size() > kMaxLine) {
      skipping_ = true;
      // The swap gives the memory back, which clear() need not do.
      std::string().swap(pending_);
    }
    if (!skipping_) pending_.append(piece);
    if (end == std::string_view::npos) return;
    // Overlong and blank lines count too, so the numbers reported agree with the line's place in
    // the file.
    ++line_;
    if (skipping_) {
      Invalid(line_);
      skipping_ = false;
    } else {
      TakeLine(pending_, line_);
    }
    pending_.clear();
    bytes.remove_prefix(end + 1);
  }
}

void RecordTally::EndFile() {
  // A last line without its end counts like any other.
  if (skipping_) {
    Invalid(++line_);
  } else if (!pending_.empty()) {
    TakeLine(pending_, ++line_);
  }
  pending_.clear();
  skipping_ = false;
  Fold(read_, fileStart_);
  folded_ = read_.size() - fileStart_;
}

void RecordTally::Invalid(std::size_t number) {
  ++invalid;
  if (namedInvalid.size() < kNamedInvalid) namedInvalid.emplace_back(fileNames_.back(), number);
}

void RecordTally::Suspect(SuspectRecord record, std::size_t lines) {
  suspect += lines;
  if (namedSuspect.size() < kNamedSuspect) namedSuspect.push_back(std::move(record));
}

void RecordTally::TakeLine(std::string_view line, std::size_t number) {
  // Saved again by an editor, the file may begin with a byte order mark, and
  // its lines may end in CR LF.
  if (number == 1 && line.substr(0, kUtf8Mark.size()) == kUtf8Mark) line.remove_prefix(kUtf8Mark.size());
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // An empty line is neither a record nor anything that went wrong.
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
  std::optional<MachineRecord> record = ParseRecord(line);
  if (!record) return Invalid(number);
  ++records;
  record->key = MachineKey(record->computer);
  record->file = fileNames_.size() - 1;
  record->line = number;
  record->firstLine = number;
  record->lines = 1;
  // Written after its file last was: no machine wrote this line when it says.
  if (latest_ >= 0 && RecordSeconds(record->time) > latest_) {
    return Suspect({fileNames_.back(), number, record->computer, record->time, SuspectRecord::Doubt::LaterThanFile});
  }
  read_.push_back(std::move(*record));
  // Folded as they come, so that a file holds no more of them than twice its
  // machines, and a few thousand.
  if (read_.size() - fileStart_ > 2 * folded_ + 4096) {
    Fold(read_, fileStart_);
    folded_ = read_.size() - fileStart_;
  }
}

void RecordTally::Finish() {
  std::vector<std::wstring> keys;
  for (const std::wstring& name : fileNames_) keys.push_back(FileKey(name));
  // The files that hold records, and of them those named after a computer they name.
  std::size_t holding = 0, named = 0;
  for (std::size_t i = 0; i < read_.size(); ++i) {
    const std::size_t file = read_[i].file;
    if (i == 0 || read_[i - 1].file != file) {
      ++holding;
      for (std::size_t j = i; j < read_.size() && read_[j].file == file; ++j) {
        if (read_[j].key == keys[file]) {
          ++named;
          break;
        }
      }
    }
  }
  perMachineFiles = named * 2 > holding;
  // In the order read, so that of two records of one second the one read later counts.
  for (MachineRecord& record : read_) {
    if (!perMachineFiles || record.key == keys[record.file]) {
      machines.push_back(std::move(record));
    } else {
      Suspect({fileNames_[record.file], record.firstLine, record.computer, L"", SuspectRecord::Doubt::OtherComputer},
              record.lines);
    }
  }
  std::vector<MachineRecord>().swap(read_);
  Fold(machines, 0);
}

// The key is compared as given, so it must already be in the upper-case form that MachineKey
// makes. The pointer leads into `machines` and holds only until that vector changes.
const MachineRecord* RecordTally::Machine(std::wstring_view key) const {
  const auto at = std::lower_bound(machines.begin(), machines.end(), key, KeyBefore);
  return at != machines.end() && at->key == key ? &*at : nullptr;
}

std::vector<RecordTally::Group> RecordTally::Groups() const {
  // The machines by outcome and reason, each run of one outcome and reason a group.
  const auto same = [](const MachineRecord& a, const Group& b) { return a.outcome == b.outcome && a.reason == b.reason; };
  std::vector<Group> groups;
  for (const std::size_t i : StableOrder(machines.size(), [this](std::size_t a, std::size_t b) {
         const MachineRecord &x = machines[a], &y = machines[b];
         return x.outcome != y.outcome ? x.outcome < y.outcome : x.reason < y.reason;
       })) {
    if (!groups.empty() && same(machines[i], groups.back())) {
      ++groups.back().machines;
    } else {
      groups.push_back({machines[i].outcome, machines[i].reason, 1, OutcomeClass(machines[i].outcome, machines[i].reason)});
    }
  }
  // A person's first, then a retry's, then nothing to do; within a class the
  // most first; of as many, by outcome and reason, as they are.
  Reorder(groups, 0, StableOrder(groups.size(), [&groups](std::size_t a, std::size_t b) {
            const Group &x = groups[a], &y = groups[b];
            return x.reasonClass != y.reasonClass ? x.reasonClass > y.reasonClass : x.machines > y.machines;
          }));
  return groups;
}

std::vector<const MachineRecord*> RecordTally::NeedPerson() const {
  std::vector<const MachineRecord*> people;
  for (const MachineRecord& record : machines) {
    // An outcome of no version this one knows, or one that says the work was
    // done with an exit code that says it was not, is not taken on trust.
    const bool saysDone = record.outcome == kOutcomeDone || record.outcome == kOutcomeNoChanges;
    if (NeedsPerson(record.outcome, record.reason) || !KnownOutcome(record.outcome) ||
        (saysDone && record.exitCode != 0)) {
      people.push_back(&record);
    }
  }
  return people;
}

Output FormatSummary(const RecordTally& tally, const std::vector<std::wstring>& problems, bool json,
                     const std::wstring& version) {
  Output output;
  output.exitCode = problems.empty() ? kDone : kFailedWhole;
  const std::vector<RecordTally::Group> groups = tally.Groups();
  const std::vector<const MachineRecord*> people = tally.NeedPerson();
  if (json) {
    AppendSummaryJson(output.out, tally, groups, people, problems, output.exitCode, version);
    return output;
  }
  AppendSummaryText(output.out, tally, groups, people);
  for (const std::wstring& problem : problems) output.err += problem + L"\r\n";
  return output;
}

Output Summarise(const CommandLine& line, Environment& environment) {
  try {
    RecordTally tally;
    std::vector<std::wstring> problems;
    for (const std::wstring& source : line.sources) {
      for (const std::wstring& file : RecordFilesOf(environment.Full(source), environment, problems)) {
        TallyFile(tally, file, environment, problems);
      }
    }
    tally.Finish();
    return FormatSummary(tally, problems, line.json, environment.version);
  } catch (...) {
    return OutOfMemoryOutput();
  }
}

}  // namespace vek::cli
