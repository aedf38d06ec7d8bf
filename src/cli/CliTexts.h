// The texts that VekDnsCmd itself shows; the store's descriptions and the
// settings reader's are shown as they are. The guide quotes every one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vek::cli::texts {

// The end of every message about the command line.
inline constexpr char kSeeHelp[] = " Vea «VekDnsCmd --ayuda».";

// The command line (exit code 4). NoCommand, UnknownCommand and Help are made
// from the table of commands (CommandTable.cpp).
std::wstring NoCommand();
std::wstring UnknownCommand(const std::wstring& command);
std::wstring UnknownOption(const std::wstring& option, const std::wstring& command);
std::wstring OptionValueMissing(const std::wstring& option);
std::wstring RepeatedOption(const std::wstring& option);
std::wstring ExtraArgument(const std::wstring& argument);
std::wstring MissingFolder();
std::wstring MissingCopy();
std::wstring FolderAndSearch();
std::wstring QuoteInPath(const std::wstring& path);
std::wstring BadDnsOption(const std::wstring& problem);

// The host name's lookup: aplicar refused (exit code 6), the check waived, and
// comprobar's line of what it resolves to.
std::wstring HostNotResolvedRefused(const std::wstring& dnsHostName, const std::wstring& why);
std::wstring DnsCheckWaived(const std::wstring& dnsHostName);
std::wstring ResolvedLine(bool resolves, const std::wstring& dnsHostName, const std::wstring& addresses,
                          const std::wstring& why, bool lanAddressAmong, bool connectionsRead);
std::wstring CopyAndNewest();
std::wstring ConfirmWithoutFile();
std::wstring MissingRecords();

// That VEK is not installed in a folder (exit code 5) is said as the window
// says it (FilesNotFound, Installation.h); buscar, and --buscar, finding no
// folder with VEK (exit code 5), here.
std::wstring NothingFound();

// The record of --registro could not be written (standard error, whatever the exit code).
std::wstring RecordNotWritten(const std::wstring& recordFile, const std::wstring& why);
// Why, when what the name leads to is not the record file's own entry.
std::wstring RecordIsLink();
std::wstring RecordLeadsElsewhere(const std::wstring& finalPath);
std::wstring RecordFolderLeadsElsewhere(const std::wstring& finalPath);
std::wstring RecordLinkToNothing();
std::wstring RecordNotAFile();
std::wstring RecordHasOtherNames();

// resumen.
std::wstring SummaryTotals(std::size_t records, std::size_t machines, std::size_t files);
std::wstring SummaryByClass(std::size_t fine, std::size_t later, std::size_t person);
std::wstring SummaryByOutcome();
std::wstring SummaryNeedPerson(std::size_t machines);
std::wstring SummarySuspectLines(std::size_t lines);
std::wstring SummarySuspectComputer(const std::wstring& file, std::size_t line, const std::wstring& computer);
std::wstring SummarySuspectTime(const std::wstring& file, std::size_t line, const std::wstring& time);
std::wstring SummaryInvalidLines(std::size_t lines);
std::wstring SummaryInvalidLine(const std::wstring& file, std::size_t line);
std::wstring RecordsUnreadable(const std::wstring& file, const std::wstring& why);
std::wstring NoRecordFiles(const std::wstring& folder);

// Results.
std::wstring Summary(int records, int lanRecords, int changes);
std::wstring TrailingBytes(std::uint64_t bytes);
std::wstring NothingToChange(const std::wstring& dnsHostName);
std::wstring ChangesPending(int changes);
std::wstring CopyKept(const std::wstring& copyPath);
std::wstring Applied(const std::wstring& connectionPath, const std::wstring& dnsHostName, int changes);
std::wstring RestoredCopy(const std::wstring& copyPath, const std::wstring& connectionPath);
// detectar: the change is in place; `held`: judged by the listing's size and time.
std::wstring DetectedInPlace(const std::wstring& connectionPath, const std::wstring& dnsHostName,
                             const std::wstring& writtenAt, bool held);
std::wstring Recovered(const std::wstring& plaintextPath, const std::wstring& connectionPath);
// recuperar: the connection file decrypts to connections; ARCHIVO shown, waiting for --si.
std::wstring NothingToRecoverHealthy(const std::wstring& connectionPath);
std::wstring RecoverUnconfirmed(const std::wstring& plaintextPath);
std::wstring Notice(const std::wstring& notice);

// The table's heading and its cells, and the help.
std::wstring FolderLine(const std::wstring& folder);
std::wstring HostLine(const std::wstring& dnsHostName);
std::wstring NumberCell(std::int16_t before, int after);
std::wstring VersionLine(const std::wstring& version);
std::wstring Help(const std::wstring& version);

// The library that --biblioteca and --huella name (exit code 4).
std::wstring BadSumOption(const std::wstring& value);

// registrar: the event source.
std::wstring SourceRegistered(const std::wstring& programFile);
std::wstring RegisterNeedsAdministrator();
std::wstring RegisterFailed(std::uint32_t systemCode);

}  // namespace vek::cli::texts
