// Times the connection store natively: LoadConnections and UpdateConnections of
// 26 records with the stand-in cipher in process, against a floor that makes the
// same platform calls on the same bytes (the claim, a work folder, the cipher
// calls into it, the whole-file reads and writes, the replacement, the work
// folder's removal: StoreFloor.h) with no record handling at all: no record table,
// no reading or writing of records one by one. The ratio of the two is what the
// store's own work costs on top of the cipher and the files.
//
//   vekbench_store [--folder DIR] [--iterations N] [--rounds R]
//   vekbench_store --write-connections FILE
//
// The second form writes the benchmark's 26 records, encrypted with its key by
// the stand-in cipher, to FILE: the console benchmark's connection file.
//
// Store and floor runs alternate, each with a folder of its own under DIR (a
// fresh folder in the system's temporary folder when not given). Prints
// "name value" lines, which scripts/bench.sh turns into its table.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "ConnectionFiles.h"
#include "ConnectionRecord.h"
#include "ConnectionStore.h"
#include "Fixtures.h"
#include "Rewrite.h"
#include "StandInCipher.h"
#include "StoreFloor.h"
#include "SystemPlatform.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kKey[] = "BancoKey";
constexpr wchar_t kHost[] = L"vek.empresa.es";

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "vekbench_store: %s\n", why.c_str());
  std::exit(1);
}

// 26 records, LAN ones in several spellings among other kinds.
std::vector<vek::ConnectionRecord> SampleRecords() {
  static const char* const kTypes[] = {"LAN", "WAN", " lan ", "VPN", "Lan", "WLAN"};
  std::vector<vek::ConnectionRecord> records;
  for (int i = 0; i < vek::ConnectionStore::kSlots; ++i) {
    vek::ConnectionRecord r;
    const std::wstring n = std::to_wstring(i + 1);
    r.Number = static_cast<std::int16_t>(40 - i);
    r.Aux1 = static_cast<std::uint16_t>(11 * i);
    r.ConnType.Store(vek::FromAnsi(kTypes[i % 6]));
    r.Text1.Store(L"Sucursal " + n);
    r.Text2.Store(L"usuario" + n);
    r.Address.Store(L"192.168." + n + L".10");
    r.Aux2 = 1433;
    r.Aux3 = static_cast<std::uint16_t>(i);
    r.Text3.Store(L"Conexión número " + n);
    records.push_back(r);
  }
  return records;
}

using vektest::Plaintext;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Die("no se pudo escribir " + path.string());
}

// The floor: every platform call of a successful load or update, in the store's
// order and on the same bytes, with the record file and the records left out.
class Floor {
 public:
  Floor(vek::Platform& platform, const std::wstring& folder, std::string updatedPlaintext)
      : floor_(platform, vek::ToAnsi(folder), kKey), updated_(std::move(updatedPlaintext)) {}

  void Load() {
    if (!floor_.Read(true, true)) Die("el suelo no leyó el archivo de conexiones");
  }

  void Update() {
    if (!floor_.Write(updated_)) Die("el suelo no verificó el cifrado");
  }

 private:
  vekbench::StoreFloor floor_;
  const std::string updated_;
};

template <typename Operation>
std::int64_t Nanoseconds(Operation&& operation) {
  const auto start = Clock::now();
  operation();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

std::int64_t Median(std::vector<std::int64_t> samples) {
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

struct Samples {
  std::vector<std::int64_t> store, floor;
  double roundRatioMin = 1e9, roundRatioMax = 0;
  std::size_t roundStart = 0;

  void EndRound() {
    const std::vector<std::int64_t> s(store.begin() + static_cast<std::ptrdiff_t>(roundStart), store.end());
    const std::vector<std::int64_t> f(floor.begin() + static_cast<std::ptrdiff_t>(roundStart), floor.end());
    const double ratio = static_cast<double>(Median(s)) / static_cast<double>(Median(f));
    roundRatioMin = std::min(roundRatioMin, ratio);
    roundRatioMax = std::max(roundRatioMax, ratio);
    roundStart = store.size();
  }

  void Print(const char* name) const {
    std::printf("%s.store.median_ns %lld\n", name, static_cast<long long>(Median(store)));
    std::printf("%s.store.min_ns %lld\n", name, static_cast<long long>(*std::min_element(store.begin(), store.end())));
    std::printf("%s.floor.median_ns %lld\n", name, static_cast<long long>(Median(floor)));
    std::printf("%s.floor.min_ns %lld\n", name, static_cast<long long>(*std::min_element(floor.begin(), floor.end())));
    std::printf("%s.round_ratio_min %.3f\n", name, roundRatioMin);
    std::printf("%s.round_ratio_max %.3f\n", name, roundRatioMax);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-connections") {
    WriteBytes(argv[2], standin::Seal(Plaintext(SampleRecords()), kKey, 7));
    return 0;
  }
  fs::path base;
  int iterations = 3000, rounds = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--folder") {
      base = argv[i + 1];
    } else if (option == "--iterations") {
      iterations = std::atoi(argv[i + 1]);
    } else if (option == "--rounds") {
      rounds = std::atoi(argv[i + 1]);
    } else {
      Die("opción desconocida " + option);
    }
  }
  if (iterations < 1 || rounds < 1 || iterations < rounds)
    Die("uso: vekbench_store [--folder DIR] [--iterations N] [--rounds R]");
  unsetenv("VEK_STANDIN_FAULT");  // the stand-in must behave

  std::random_device random;
  if (base.empty()) base = fs::temp_directory_path();
  const fs::path work = base / ("vekdns-bench-" + std::to_string(random()));
  fs::create_directories(work / "store");
  fs::create_directories(work / "floor");

  const auto records = SampleRecords();
  const std::string initial = Plaintext(records);
  const std::string updated = vektest::Rewritten(initial, std::wstring_view(kHost));
  for (const char* side : {"store", "floor"}) WriteBytes(work / side / "Vekconex.cfg", standin::Seal(initial, kKey, 7));

  const auto platform = vektest::MakeSystemPlatform();
  vek::ConnectionStore store(*platform);
  const std::wstring storeFolder = (work / "store").wstring();
  Floor floor(*platform, (work / "floor").wstring(), updated);

  Samples load, update;
  const auto pair = [&](bool storeFirst, bool keep) {
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == storeFirst) {
        const auto l = Nanoseconds([&] {
          if (!store.LoadConnections(storeFolder, kKey)) Die("LoadConnections falló");
        });
        const auto u = Nanoseconds([&] {
          if (!store.UpdateConnections(storeFolder, kHost, kKey)) Die("UpdateConnections falló");
        });
        if (keep) {
          load.store.push_back(l);
          update.store.push_back(u);
        }
      } else {
        const auto l = Nanoseconds([&] { floor.Load(); });
        const auto u = Nanoseconds([&] { floor.Update(); });
        if (keep) {
          load.floor.push_back(l);
          update.floor.push_back(u);
        }
      }
    }
  };

  // Warm-up, then a check that both sides hold what an update writes.
  for (int i = 0; i < 200; ++i) pair(i % 2 == 0, false);
  if (store.ConnectionCount() != vek::ConnectionStore::kSlots) Die("el almacén no leyó 26 registros");
  for (const char* side : {"store", "floor"}) {
    const auto plain = standin::Open(ReadBytes(work / side / "Vekconex.cfg"), kKey);
    if (!plain || *plain != updated) Die(std::string(side) + ": el archivo de conexiones no contiene lo esperado");
    // Every work folder, and every plaintext in it, is gone after each operation.
    for (const fs::directory_entry& entry : fs::directory_iterator(work / side)) {
      if (entry.path().filename() != "Vekconex.cfg") Die(std::string(side) + ": quedó " + entry.path().string());
    }
  }

  const int perRound = iterations / rounds;
  for (int r = 0; r < rounds; ++r) {
    for (int i = 0; i < perRound; ++i) pair((r + i) % 2 == 0, true);
    load.EndRound();
    update.EndRound();
  }

  std::error_code ignored;
  fs::remove_all(work, ignored);

  std::printf("folder %s\n", base.string().c_str());
  std::printf("records %d\n", vek::ConnectionStore::kSlots);
  std::printf("iterations %d\n", perRound * rounds);
  std::printf("rounds %d\n", rounds);
  load.Print("load");
  update.Print("update");
  return 0;
}
