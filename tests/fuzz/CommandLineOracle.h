// VekDnsCmd's command line read a second time, from the rows of the table of commands (CommandLine.h)
// and the usage rules the help states, for the command line fuzzer and its
// seeds: what the parser must make of a line, and the seeds and dictionary,
// made from the table, so that a command or an option added to it is fuzzed
// from then on.
//
// The rules: the first argument is a command's word or --ayuda, /?, -? or
// --version alone; commands and options in any case (ASCII letters only),
// options in any order and among the other arguments, none twice, each one
// that its row gives to the command; an option's value is the next argument,
// not empty and no option itself, and its row takes it or says what is wrong;
// an argument is an option when it begins with "--" or is "/?" or "-?". Then
// the operands: CARPETA (none with --buscar), CARPETA COPIA (CARPETA alone
// with --ultima), CARPETA [ARCHIVO] (--si only with ARCHIVO), one or more
// ARCHIVO|CARPETA, or none; no operand is empty, and no path (the operands,
// --ini's and --registro's values) holds a double quote. --json is seen wherever it is, and the record
// file is the value of the first --registro followed by one, unless the
// command is one that takes no --registro.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace vekfuzz {

// The line the arguments are, or none when the rules refuse it.
std::optional<vek::cli::CommandLine> ExpectedLine(const std::vector<std::wstring>& arguments);
// Where a record of the line goes, right or wrong.
std::optional<std::wstring> ExpectedRecordFile(const std::vector<std::wstring>& arguments);
// What differs between two lines, or nothing.
const char* Difference(const vek::cli::CommandLine& expected, const vek::cli::CommandLine& actual);

// Windows programs take their commands and options in any case; only ASCII
// letters have cases here, as in the C runtime's default locale.
std::wstring Lower(std::wstring text);

struct Seed {
  std::string name;
  std::vector<std::wstring> arguments;
  int how = 0;  // how the fuzzer's input spells them (CommandLineFuzzer.cpp)
};

// For every row of the table: each command alone, with its operands and each
// of its options, with all of them, and with an option it does not take.
std::vector<Seed> TableSeeds();
// The fuzzer's input for a seed: the byte of `how`, then the arguments, each
// ended by a NUL. The seeds' text is ASCII.
std::string FuzzerInput(const Seed& seed);
// libFuzzer's -dict: every word of the table, each with the NUL that ends an
// argument, and the values and characters that matter.
std::string Dictionary();

}  // namespace vekfuzz
