// resumen's reading of wide lines, natively: one line of an object of 80,000
// members read by the JSON reader, against the same bytes as an array of
// 80,000 strings (no names to tell apart); resumen's tally of three such
// lines, against the same number of bytes in ordinary records; and its tally
// of 100,000 lines each of another machine, in the order that sorting them
// into place one by one makes slowest, against as many lines of one machine.
// Printed as
// "name value" lines for bench/table.py; measured side by side, alternately,
// in one run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "JsonReader.h"
#include "Summary.h"

namespace {

constexpr int kMembers = 80000, kMachines = 100000;

long long Nanoseconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

long long Median(std::vector<long long> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A record as --registro writes it, with `extra` before its end.
std::string Record(const std::string& computer, const std::string& extra) {
  return "{\"time\":\"2026-12-18T17:45:02Z\",\"computer\":\"" + computer +
         "\",\"account\":\"EMPRESA\\\\admin\",\"version\":\"1.0.0\",\"command\":\"aplicar\",\"folder\":\"C:\\\\VEK\","
         "\"outcome\":\"hecho\",\"reason\":\"hecho\",\"exitCode\":0" + extra + "}";
}

// 80,000 members of distinct names after the record's own fields.
std::string WideRecord(const std::string& computer) {
  std::string extra;
  for (int i = 0; i < kMembers; ++i) extra += ",\"m" + std::to_string(i) + "\":1";
  return Record(computer, extra);
}

// The same members' bytes, as an array of strings: no names.
std::string WideArray() {
  std::string text = "[";
  for (int i = 0; i < kMembers; ++i) text += (i ? ",\"m" : "\"m") + std::to_string(i) + "\"";
  return text + "]";
}

std::size_t Tally(const std::string& bytes) {
  vek::cli::RecordTally tally;
  tally.BeginFile(L"registros.jsonl");
  tally.Take(bytes);
  tally.EndFile();
  tally.Finish();
  return tally.records;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::string object = WideRecord("PC001"), array = WideArray();
  std::string wide, ordinary;
  for (const char* computer : {"PC001", "PC002", "PC003"}) wide += WideRecord(computer) + "\r\n";
  for (int i = 0; ordinary.size() < wide.size(); ++i) ordinary += Record("PC" + std::to_string(i), "") + "\r\n";
  if (!vek::cli::ReadJson(object) || !vek::cli::ReadJson(array) || Tally(wide) != 3) {
    std::fprintf(stderr, "vekbench_json: a line was not read\n");
    return 1;
  }
  std::string many, one;
  for (int i = kMachines - 1; i >= 0; --i) {
    std::string name = std::to_string(i);
    name.insert(0, 6 - name.size(), '0');
    many += Record("PC" + name, "") + "\r\n";
    one += Record("PC000000", "") + "\r\n";
  }
  std::vector<long long> objectNs, arrayNs, wideNs, ordinaryNs, manyNs, oneNs;
  // What `run` gives, its time added to `into`.
  const auto timed = [](std::vector<long long>& into, const auto& run) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = run();
    into.push_back(Nanoseconds(start));
    return result;
  };
  const auto read = [](const std::string& text) { return [&text] { return vek::cli::ReadJson(text).has_value(); }; };
  const auto count = [](const std::string& bytes) { return [&bytes] { return Tally(bytes); }; };
  for (int round = 0; round < rounds; ++round) {
    const bool readObject = timed(objectNs, read(object)), readArray = timed(arrayNs, read(array));
    const std::size_t wideRecords = timed(wideNs, count(wide)), ordinaryRecords = timed(ordinaryNs, count(ordinary));
    const std::size_t manyRecords = timed(manyNs, count(many)), oneRecords = timed(oneNs, count(one));
    if (!readObject || !readArray || wideRecords != 3 || ordinaryRecords == 0 || manyRecords != oneRecords) return 1;
  }
  std::printf("json.members %d\n", kMembers);
  std::printf("json.rounds %d\n", rounds);
  std::printf("json.object_bytes %zu\n", object.size());
  std::printf("json.object.median_ns %lld\n", Median(objectNs));
  std::printf("json.array.median_ns %lld\n", Median(arrayNs));
  std::printf("json.wide_bytes %zu\n", wide.size());
  std::printf("json.wide.median_ns %lld\n", Median(wideNs));
  std::printf("json.ordinary.median_ns %lld\n", Median(ordinaryNs));
  std::printf("json.machines %d\n", kMachines);
  std::printf("json.many.median_ns %lld\n", Median(manyNs));
  std::printf("json.one.median_ns %lld\n", Median(oneNs));
  return 0;
}
