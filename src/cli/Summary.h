// resumen: the records of --registro that many machines appended, read back and
// counted by each machine's last one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "Environment.h"
#include "ExitCode.h"

namespace vek::cli {

// A machine's record as resumen keeps it.
struct MachineRecord {
  std::wstring key;  // the computer's name as machines are told apart: letters in capitals
  std::wstring computer, time, account, version, command, folder, outcome, reason;
  std::int64_t exitCode = 0;
};

// The lines of record files, taken piece by piece as they are read.
class RecordTally {
 public:
  // A line longer than this is no record, whatever follows: it is counted
  // invalid and skipped without being kept.
  static constexpr std::size_t kMaxLine = 1 << 20;
  // Of the invalid lines, the first so many are named.
  static constexpr std::size_t kNamedInvalid = 50;

  void BeginFile(const std::wstring& name);
  void Take(std::string_view bytes);
  void EndFile();

  // One line, without its end, as the `line`th of the current file.
  void TakeLine(std::string_view line, std::size_t number);

  struct Group {
    std::wstring outcome, reason;
    std::size_t machines = 0;
    ReasonClass reasonClass = ReasonClass::Person;
  };
  // By class (a person's first, then later, then fine), then by how many
  // machines, the most first, then by outcome and reason.
  std::vector<Group> Groups() const;
  // The machines whose last record needs a person, by name.
  std::vector<const MachineRecord*> NeedPerson() const;

  std::size_t files = 0, records = 0, invalid = 0;
  std::vector<std::pair<std::wstring, std::size_t>> namedInvalid;  // file and line
  std::vector<MachineRecord> machines;                             // by key
  // The machine of that key, or none.
  const MachineRecord* Machine(std::wstring_view key) const;

 private:
  std::wstring file_;
  std::string pending_;  // the current line so far
  std::size_t line_ = 0;
  bool skipping_ = false;  // inside a line over kMaxLine

  void Invalid(std::size_t number);
};

// resumen's output: text, or one JSON object, and its exit code.
Output FormatSummary(const RecordTally& tally, const std::vector<std::wstring>& problems, bool json,
                     const std::wstring& version);

// The whole command.
Output Summarise(const CommandLine& line, Environment& environment);

}  // namespace vek::cli
