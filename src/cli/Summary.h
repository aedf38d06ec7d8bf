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
  // Where it was read: its file, by its place among the files read; its line;
  // and, of the machine's records in that file, the first one's line and how many.
  std::size_t file = 0, line = 0, firstLine = 0, lines = 0;
};

// A line that is a record, and that resumen does not take for the state of
// the machine it names: what it would have hidden is left to be seen.
struct SuspectRecord {
  enum class Doubt : unsigned char {
    OtherComputer,  // in a machine's own file, it names another computer
    LaterThanFile,  // its time is later than its file's last write (and the tolerance)
  };
  std::wstring file;
  std::size_t line = 0;
  std::wstring computer, time;
  Doubt doubt = Doubt::OtherComputer;
};

// The lines of record files, taken piece by piece as they are read.
class RecordTally {
 public:
  // A line longer than this is no record, whatever follows: it is counted
  // invalid and skipped without being kept.
  static constexpr std::size_t kMaxLine = 1 << 20;
  // Of the invalid lines, the first so many are named.
  static constexpr std::size_t kNamedInvalid = 50;

  // Of the suspect lines, the first so many are named.
  static constexpr std::size_t kNamedSuspect = 50;
  // How far a record's time may be past its file's last write, in seconds:
  // the clocks of the machine that wrote the line and of the server that keeps
  // the file may differ by so much.
  static constexpr std::int64_t kClockTolerance = 10 * 60;

  // `lastWrite`: the file's last write, as a record's time (UTC); empty when
  // it cannot be told, and then no time of it is doubted. It may be given
  // later, before the file's first bytes (FileWritten).
  void BeginFile(const std::wstring& name, const std::wstring& lastWrite = {});
  void FileWritten(const std::wstring& lastWrite);
  void Take(std::string_view bytes);
  void EndFile();
  // After the last file's EndFile (which folded that file's records): tells how
  // the records are kept (perMachineFiles), and only then counts each machine
  // by its last record.
  void Finish();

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

  std::size_t files = 0, records = 0, invalid = 0, suspect = 0;
  std::vector<std::pair<std::wstring, std::size_t>> namedInvalid;  // file and line
  std::vector<SuspectRecord> namedSuspect;
  std::vector<MachineRecord> machines;                             // by key
  // Whether the records are kept one file per machine, as %COMPUTERNAME%.jsonl:
  // so they are when, of the files that hold records, more than half are each
  // named after a computer that one of its own records names. Then each file
  // speaks for the machine of its name alone, and a record in it that names
  // another is suspect. One file cannot make it so, or not so, for the rest.
  bool perMachineFiles = false;
  // The machine of that key, or none.
  const MachineRecord* Machine(std::wstring_view key) const;

 private:
  std::vector<std::wstring> fileNames_;  // every file begun, in order
  // Of each file in turn, the last record of each machine it names, by key;
  // the current file's, from fileStart_ on, as read since last folded.
  std::vector<MachineRecord> read_;
  std::size_t fileStart_ = 0, folded_ = 0;  // where the current file's begin; how many there were when last folded
  std::string pending_;  // the current line so far
  std::size_t line_ = 0;
  bool skipping_ = false;  // inside a line over kMaxLine
  std::int64_t latest_ = -1;  // the latest time a record of this file may have; -1: any

  void Invalid(std::size_t number);
  void Suspect(SuspectRecord record, std::size_t lines = 1);
};

// resumen's output: text, or one JSON object, and its exit code.
Output FormatSummary(const RecordTally& tally, const std::vector<std::wstring>& problems, bool json,
                     const std::wstring& version);

// The whole command.
Output Summarise(const CommandLine& line, Environment& environment);

}  // namespace vek::cli
