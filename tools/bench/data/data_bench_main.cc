// data_bench: times the table and index layer on real files.
//   data_bench [runs] [folder]
// Builds BENCH.DBF (NAME C20, CITY C15, AMOUNT N10.2, BORN D; the data of
// the APPEND.PRG workload) with 100,000 records in a scratch folder, then:
// INDEX ON NAME and INDEX ON AMOUNT (record reads, key building and the
// index build), 100,000 seeks on NAME (90% hits), a walk of each index in
// key order, and a walk that also reads each record's AMOUNT. Prints the
// median of each figure over the runs, in records (or seeks) per second,
// and the index file sizes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/host_dos.h"
#include "runtime/data/dbf_table.h"
#include "runtime/data/ndx_index.h"

namespace {

using namespace runtime::data;
using Clock = std::chrono::steady_clock;
// Each call of RunOnce builds the table and both indexes from nothing, times every stage and
// returns the figures under text labels. Because the data comes from fixed formulas and a fixed
// seed, the runs do the same work and the expected counts of hits and keys are known in advance.
// The program's main function gathers the rates label by label, sorts them and prints the medians.
// Failed setup steps end the process, while wrong counts are only reported on stderr.
constexpr std::uint32_t kRecords = 100000;

// Two letters from k, then k right-aligned in six places: 100 gives "WD   100". The number makes
// each name unique, and the letters scatter neighbouring values of k through the key order.
std::string NameOf(long k) {
  char b[64];
  std::snprintf(b, sizeof b, "%c%c%6ld", static_cast<char>(65 + k % 26),
                static_cast<char>(65 + (k / 26) % 26), k);
  return b;
}

// Returns YYYYMMDD. Years are counted from March, which puts the leap day last, and 146097 days
// make one 400-year era. For day 0, z is 712163, era 4, yoe 349, doy 306 and mp 10, which gives
// "19500101".
std::string DateText(long days_from_1950) {
  // Civil date of a day count (days since 1970-01-01 form, shifted).
  long z = days_from_1950 - 7305 + 719468;  // 1950-01-01 is day -7305 from 1970
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long d = doy - (153 * mp + 2) / 5 + 1;
  const long m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  const long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char b[64];
  std::snprintf(b, sizeof b, "%04ld%02ld%02ld", y, m, d);
  return b;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Returns only on success, so callers can ignore the result.
bool Check(const format::Status& s, const char* what) {
  if (s.ok()) return true;
  std::fprintf(stderr, "%s failed: error %d\n", what, s.number());
  std::exit(1);
}

// The labels are also the keys under which main collects the runs, so a label must not vary from
// run to run.
struct Figures {
  std::map<std::string, double> rate;
  std::map<std::string, std::uint32_t> size;
};

// Deletes the folder with all its contents before starting, so it must be one that holds nothing
// else.
Figures RunOnce(const std::filesystem::path& folder) {
  Figures f;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  platform::HostDosOptions options;
  options.drives.Map('C', folder.string());
  auto made = platform::MakeMappedDos(options);
  if (!made.ok()) std::exit(1);
  platform::Dos& dos = **made;

  const FieldSpec fields[] = {
      {"NAME", 'C', 20, 0}, {"CITY", 'C', 15, 0}, {"AMOUNT", 'N', 10, 2}, {"BORN", 'D', 8, 0}};
  const char* cities[] = {"BERLIN", "PARIS",  "LONDON", "MADRID", "ROME",
                          "VIENNA", "PRAGUE", "WARSAW", "LISBON", "DUBLIN"};
  auto th = dos.Create("C:\\BENCH.DBF");
  if (!th.ok()) std::exit(1);
  Check(DbfTable::Create(dos, *th, fields, DbfDate{2026, 1, 1}), "create");
  auto table = DbfTable::Open(dos, *th);
  if (!table.ok()) std::exit(1);
  std::vector<std::uint8_t> rec(static_cast<std::size_t>(table->record_length()));
  long long seed = 12345;
  auto t0 = Clock::now();
  for (std::uint32_t i = 1; i <= kRecords; ++i) {
    // 7919 shares no factor with 100000, so k takes each value from 0 to 99999 once, in scattered
    // order: 7919, 15838 and so on, with 0 for the last record.
    const long k = static_cast<long>(i) * 7919 % 100000;
    Check(table->AppendBlank(rec), "append");
    PutCharField(rec, table->field(0), NameOf(k));
    // A multiplicative generator; the product needs more than 32 bits, hence long long. The first
    // step gives 207482415, whose last digit picks VIENNA.
    seed = seed * 16807 % 2147483647;
    PutCharField(rec, table->field(1), cities[seed % 10]);
    seed = seed * 16807 % 2147483647;
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.2f", static_cast<double>(seed % 1000000) / 100);
    PutNumericText(rec, table->field(2), amount);
    seed = seed * 16807 % 2147483647;
    PutDateField(rec, table->field(3), DateText(seed % 20000));
    Check(table->WriteRecord(i, rec), "write");
    Check(table->FlushHeader(DbfDate{2026, 1, 1}), "header");
  }
  f.rate["append (APPEND BLANK + record write + header)"] = kRecords / Seconds(t0, Clock::now());

  PageCache cache;
  cache.AdjustDynamicBuffers(1 << 20);  // all 27 dynamic buffers
  std::map<std::string, std::unique_ptr<NdxIndex>> indexes;
  for (const auto& [field_no, name] : {std::pair{0, "BNAME"}, std::pair{2, "BAMOUNT"}}) {
    const FieldInfo& field = table->field(field_no);
    const std::string path = std::string("C:\\") + name + ".NDX";
    // The clock also covers creating and opening the index file, not just the build.
    t0 = Clock::now();
    auto header = HeaderForKey(field.type, field.length, false, field.name);
    auto ih = dos.Create(path);
    if (!header.ok() || !ih.ok()) std::exit(1);
    Check(NdxIndex::Create(dos, *ih, *header), "index create");
    auto ix = NdxIndex::Open(dos, *ih, cache, static_cast<std::uint16_t>(field_no + 1));
    if (!ix.ok()) std::exit(1);
    // Records are read 256 at a time.
    constexpr std::uint32_t kChunk = 256;
    std::vector<std::uint8_t> chunk(kChunk * static_cast<std::size_t>(table->record_length()));
    std::uint32_t loaded_from = 0, loaded = 0, next = 1;
    // Build pulls its keys from this callback: true delivers a record number and key, false ends
    // the input, and a failed read is passed on as an error.
    Check((*ix)->Build([&](std::uint32_t& r, std::span<std::uint8_t> key) -> format::Result<bool> {
      if (next > table->record_count()) return false;
      // True on the first call, when nothing is loaded, and again at records 257, 513 and so on.
      // The last load starts at 99841 and takes the remaining 160 records.
      if (next >= loaded_from + loaded) {
        loaded_from = next;
        loaded = std::min(kChunk, table->record_count() - next + 1);
        auto span =
            std::span(chunk).first(loaded * static_cast<std::size_t>(table->record_length()));
        format::Status s = table->ReadRecords(next, span);
        if (!s.ok()) return s;
      }
      auto one = std::span(chunk).subspan(
          (next - loaded_from) * static_cast<std::size_t>(table->record_length()),
          static_cast<std::size_t>(table->record_length()));
      std::string_view text = FieldBytes(one, field);
      if (field.type == 'C') {
        MakeCharKey(text, key);
      } else {
        MakeNumericKey(ReadNumber(text), key.first<8>());
      }
      r = next++;
      return true;
    }),
          "build");
    f.rate[std::string("INDEX ON ") + field.name + " (records/s)"] =
        kRecords / Seconds(t0, Clock::now());
    auto size = dos.FileSize(*ih);
    f.size[name] = size.ok() ? *size : 0;
    indexes[name] = std::move(*ix);
  }

  NdxIndex& by_name = *indexes["BNAME"];
  // The count already includes the index builds, so only the difference belongs to the seeks.
  const long misses_before = cache.misses();
  t0 = Clock::now();
  std::uint32_t found = 0;
  for (long j = 1; j <= 100000; ++j) {
    // Every tenth key lies above the stored range and misses. The others hit, since j * 4001 %
    // 100000 stays within 0 to 99999; that makes the 90000 expected below.
    const long k = j % 10 == 0 ? 100000 + j : j * 4001 % 100000;
    const std::string key = NameOf(k);
    auto r = by_name.Seek(
        SearchKey{std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size())}, false);
    if (!r.ok()) std::exit(1);
    found += r->found ? 1 : 0;
  }
  f.rate["SEEK on NAME (seeks/s)"] = 100000 / Seconds(t0, Clock::now());
  // 100,000 seeks are 1000 groups of 100.
  f.rate["SEEK on NAME: page reads per 100 seeks"] =
      static_cast<double>(cache.misses() - misses_before) / 1000.0;
  if (found != 90000) std::fprintf(stderr, "seek found %u, expected 90000\n", found);

  for (const char* name : {"BNAME", "BAMOUNT"}) {
    NdxIndex& ix = *indexes[name];
    t0 = Clock::now();
    std::uint32_t n = 0;
    // An error ends the loop just as the end of the index does; the count check afterwards reveals
    // a walk that stopped early.
    for (auto r = ix.First(); r.ok() && *r; r = ix.Next()) ++n;
    f.rate[std::string("walk ") + name + " in key order (keys/s)"] = n / Seconds(t0, Clock::now());
    if (n != kRecords) std::fprintf(stderr, "walk saw %u keys\n", n);
  }
  t0 = Clock::now();
  double total = 0;
  for (auto r = by_name.First(); r.ok() && *r; r = by_name.Next()) {
    // Name order differs from record order, so these reads jump about in the table.
    Check(table->ReadRecord(by_name.record(), rec), "read");
    total += ReadNumber(FieldBytes(rec, table->field(2)));
  }
  f.rate["walk BNAME + read AMOUNT of each record (records/s)"] =
      kRecords / Seconds(t0, Clock::now());
  if (total <= 0) std::fprintf(stderr, "sum %.2f\n", total);
  indexes.clear();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  // At least one run, even for 0 or text that is not a number, so that each list has a median.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::filesystem::path folder =
      argc > 2 ? std::filesystem::path(argv[2])
               : std::filesystem::temp_directory_path() / "nalo_data_bench";
  std::map<std::string, std::vector<double>> rates;
  Figures last;
  for (int i = 0; i < runs; ++i) {
    last = RunOnce(folder);
    for (const auto& [k, v] : last.rate) rates[k].push_back(v);
  }
  // This also removes a folder named on the command line.
  std::filesystem::remove_all(folder);
  std::printf("data_bench: %u records, median of %d runs\n", kRecords, runs);
  for (auto& [k, v] : rates) {
    std::sort(v.begin(), v.end());
    // The middle of the sorted values: index 2 of 5, or the upper of the middle two for an even
    // count.
    std::printf("  %-55s %12.0f\n", k.c_str(), v[v.size() / 2]);
  }
  // Sizes come from the last run alone.
  for (const auto& [k, v] : last.size) std::printf("  %s.NDX %u bytes\n", k.c_str(), v);
  return 0;
}
