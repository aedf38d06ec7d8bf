#include "Summary.h"

#include <algorithm>
#include <optional>

#include "CliTexts.h"
#include "ConnectionFiles.h"
#include "DecimalText.h"
#include "ExitCode.h"
#include "JsonReader.h"
#include "Report.h"

namespace vek::cli {

namespace {

// The time as the records write it, 2026-12-18T17:45:02Z: so shaped, two
// times compare as their texts do.
bool IsRecordTime(const std::wstring& time) {
  static constexpr std::wstring_view kShape = L"0000-00-00T00:00:00Z";
  if (time.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = time[i] >= L'0' && time[i] <= L'9';
    if (kShape[i] == L'0' ? !digit : time[i] != kShape[i]) return false;
  }
  return true;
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
      !IsRecordTime(record.time) || !text(L"outcome", record.outcome, true) ||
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

wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// A machine's name as Windows compares it: NetBIOS names are the same in any case.
std::wstring MachineKey(std::wstring name) {
  for (wchar_t& c : name) c = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
  return name;
}

bool IsRecordFile(const std::wstring& name) {
  static constexpr std::wstring_view kEnd = L".jsonl";
  if (name.size() <= kEnd.size()) return false;
  for (std::size_t i = 0; i < kEnd.size(); ++i) {
    if (Lower(name[name.size() - kEnd.size() + i]) != kEnd[i]) return false;
  }
  return true;
}

bool NameBefore(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](wchar_t x, wchar_t y) { return Lower(x) < Lower(y); });
}

// The few things resumen sorts (a folder's files, the outcomes), in place: a
// program's whole std::sort for each would cost more than these ever take.
template <typename Item, typename Before>
void SortFew(std::vector<Item>& items, Before before) {
  for (std::size_t i = 1; i < items.size(); ++i) {
    for (std::size_t j = i; j > 0 && before(items[j], items[j - 1]); --j) std::swap(items[j], items[j - 1]);
  }
}

bool KeyBefore(const MachineRecord& machine, std::wstring_view key) { return machine.key < key; }

constexpr ReasonClass kClasses[] = {ReasonClass::Fine, ReasonClass::Later, ReasonClass::Person};

std::size_t ClassMachines(const std::vector<RecordTally::Group>& groups, ReasonClass reasonClass) {
  std::size_t machines = 0;
  for (const RecordTally::Group& group : groups) machines += group.reasonClass == reasonClass ? group.machines : 0;
  return machines;
}

}  // namespace

void RecordTally::BeginFile(const std::wstring& name) {
  file_ = name;
  pending_.clear();
  line_ = 0;
  skipping_ = false;
}

void RecordTally::Take(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (!skipping_ && pending_.size() + piece.size() > kMaxLine) {
      skipping_ = true;
      std::string().swap(pending_);
    }
    if (!skipping_) pending_.append(piece);
    if (end == std::string_view::npos) return;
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
}

void RecordTally::Invalid(std::size_t number) {
  ++invalid;
  if (namedInvalid.size() < kNamedInvalid) namedInvalid.emplace_back(file_, number);
}

void RecordTally::TakeLine(std::string_view line, std::size_t number) {
  // Saved again by an editor, the file may begin with a byte order mark, and
  // its lines may end in CR LF.
  if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // An empty line is neither a record nor anything that went wrong.
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
  std::optional<MachineRecord> record = ParseRecord(line);
  if (!record) return Invalid(number);
  ++records;
  record->key = MachineKey(record->computer);
  const auto at = std::lower_bound(machines.begin(), machines.end(), record->key, KeyBefore);
  if (at == machines.end() || at->key != record->key) {
    machines.insert(at, std::move(*record));
  } else if (record->time >= at->time) {
    // The later by its time; of two in the same second, the one read later.
    *at = std::move(*record);
  }
}

const MachineRecord* RecordTally::Machine(std::wstring_view key) const {
  const auto at = std::lower_bound(machines.begin(), machines.end(), key, KeyBefore);
  return at != machines.end() && at->key == key ? &*at : nullptr;
}

std::vector<RecordTally::Group> RecordTally::Groups() const {
  std::vector<Group> groups;
  for (const MachineRecord& record : machines) {
    const auto same = std::find_if(groups.begin(), groups.end(), [&record](const Group& group) {
      return group.outcome == record.outcome && group.reason == record.reason;
    });
    if (same != groups.end()) {
      ++same->machines;
    } else {
      groups.push_back({record.outcome, record.reason, 1, OutcomeClass(record.outcome, record.reason)});
    }
  }
  SortFew(groups, [](const Group& a, const Group& b) {
    if (a.reasonClass != b.reasonClass) return a.reasonClass > b.reasonClass;
    if (a.machines != b.machines) return a.machines > b.machines;
    return a.outcome != b.outcome ? a.outcome < b.outcome : a.reason < b.reason;
  });
  return groups;
}

std::vector<const MachineRecord*> RecordTally::NeedPerson() const {
  std::vector<const MachineRecord*> people;
  for (const MachineRecord& record : machines) {
    if (NeedsPerson(record.outcome, record.reason)) people.push_back(&record);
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
    std::wstring& out = output.out;
    JsonFields fields(out);
    fields.Text(L"command", L"resumen").Number(L"files", static_cast<std::int64_t>(tally.files));
    fields.Number(L"records", static_cast<std::int64_t>(tally.records));
    fields.Number(L"machines", static_cast<std::int64_t>(tally.machines.size()));
    fields.Number(L"invalidLines", static_cast<std::int64_t>(tally.invalid)).Raw(L"classes", L"");
    JsonFields classes(out);
    for (const ReasonClass each : kClasses) {
      classes.Number(ClassWord(each), static_cast<std::int64_t>(ClassMachines(groups, each)));
    }
    classes.Close();
    fields.Raw(L"outcomes", L"[");
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (i > 0) out += L',';
      JsonFields group(out);
      group.Text(L"class", ClassWord(groups[i].reasonClass));
      group.Text(L"outcome", groups[i].outcome).Text(L"reason", groups[i].reason);
      group.Number(L"machines", static_cast<std::int64_t>(groups[i].machines)).Close();
    }
    out += L']';
    fields.Raw(L"needPerson", L"[");
    for (std::size_t i = 0; i < people.size(); ++i) {
      if (i > 0) out += L',';
      const MachineRecord& r = *people[i];
      JsonFields person(out);
      person.Text(L"computer", r.computer).Text(L"time", r.time).Text(L"account", r.account);
      person.Text(L"command", r.command).Text(L"folder", r.folder).Text(L"outcome", r.outcome);
      person.Text(L"reason", r.reason).Number(L"exitCode", r.exitCode).Close();
    }
    out += L']';
    fields.Raw(L"invalid", L"[");
    for (std::size_t i = 0; i < tally.namedInvalid.size(); ++i) {
      if (i > 0) out += L',';
      JsonFields invalid(out);
      invalid.Text(L"file", tally.namedInvalid[i].first);
      invalid.Number(L"line", static_cast<std::int64_t>(tally.namedInvalid[i].second)).Close();
    }
    out += L']';
    fields.Raw(L"problems", L"[");
    for (std::size_t i = 0; i < problems.size(); ++i) {
      if (i > 0) out += L',';
      AppendJsonString(out, problems[i]);
    }
    out += L']';
    fields.Number(L"exitCode", output.exitCode).Text(L"version", version);
    fields.Close();
    out += L"\r\n";
    return output;
  }

  std::wstring& out = output.out;
  const auto line = [&out](const std::wstring& text) { out += text + L"\r\n"; };
  line(texts::SummaryTotals(tally.records, tally.machines.size(), tally.files));
  if (!groups.empty()) {
    line(texts::SummaryByClass(ClassMachines(groups, ReasonClass::Fine), ClassMachines(groups, ReasonClass::Later),
                               ClassMachines(groups, ReasonClass::Person)));
    line(texts::SummaryByOutcome());
    std::vector<std::wstring> cells;
    for (const RecordTally::Group& group : groups) {
      cells.push_back(DecimalText(group.machines));
      cells.push_back(ClassWord(group.reasonClass));
      cells.push_back(Cell(group.outcome));
      cells.push_back(Cell(group.reason));
    }
    out += Table(cells, 4, true, L"  ");
  }
  line(texts::SummaryNeedPerson(people.size()));
  if (!people.empty()) {
    std::vector<std::wstring> cells;
    for (const MachineRecord* r : people) {
      for (const std::wstring* text : {&r->computer, &r->time, &r->command, &r->outcome, &r->reason, &r->folder}) {
        // A record of a line that was not understood names no command and no folder.
        cells.push_back(text->empty() ? std::wstring(L"-") : Cell(*text));
      }
    }
    out += Table(cells, 6, false, L"  ");
  }
  if (tally.invalid > 0) {
    line(texts::SummaryInvalidLines(tally.invalid));
    for (const auto& [file, number] : tally.namedInvalid) line(L"  " + texts::SummaryInvalidLine(file, number));
  }
  for (const std::wstring& problem : problems) output.err += problem + L"\r\n";
  return output;
}

Output Summarise(const CommandLine& line, Environment& environment) {
  try {
    RecordTally tally;
    std::vector<std::wstring> problems;
    for (const std::wstring& source : line.sources) {
      const std::wstring path = environment.fullPath ? environment.fullPath(source) : source;
      const std::optional<std::vector<std::wstring>> names =
          environment.listFolder ? environment.listFolder(path) : std::nullopt;
      std::vector<std::wstring> files;
      if (names) {
        for (const std::wstring& name : *names) {
          if (IsRecordFile(name)) files.push_back(name);
        }
        SortFew(files, NameBefore);
        for (std::wstring& file : files) file = BuildPath(path, file);
        if (files.empty()) problems.push_back(texts::NoRecordFiles(path));
      } else {
        files.push_back(path);
      }
      for (const std::wstring& file : files) {
        tally.BeginFile(file);
        const std::wstring why =
            environment.readFile ? environment.readFile(file, [&tally](std::string_view bytes) { tally.Take(bytes); })
                                 : std::wstring();
        tally.EndFile();
        if (why.empty()) {
          ++tally.files;
        } else {
          problems.push_back(texts::RecordsUnreadable(file, why));
        }
      }
    }
    return FormatSummary(tally, problems, line.json, environment.version);
  } catch (...) {
    Output bare;
    bare.exitCode = kFailedWhole;
    bare.err = L"Memoria insuficiente.\r\n";
    return bare;
  }
}

}  // namespace vek::cli
