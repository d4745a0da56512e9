// Fuzz target: any bytes as an index file: open, walk both ways (a bounded
// number of steps), seek, insert and remove a key, check and dump. Nothing
// may crash, read out of bounds or loop without end; failures are codes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/dos/memory_dos.h"
#include "runtime/data/data_dump.h"
#include "runtime/data/ndx_check.h"
#include "runtime/data/ndx_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace runtime::data;
  (void)DumpIndex(std::span(data, size));
  (void)CheckIndexFile(std::span(data, size));
  platform::MemoryDos dos;
  dos.PutHostFile('C', "T.NDX", std::string_view(reinterpret_cast<const char*>(data), size));
  auto h = dos.Open("C:\\T.NDX", platform::Access::kReadWrite);
  if (!h.ok()) return 0;
  PageCache cache;
  auto opened = NdxIndex::Open(dos, *h, cache, 1);
  if (!opened.ok()) return 0;
  NdxIndex& ix = **opened;
  constexpr int kSteps = 2000;
  auto r = ix.First();
  for (int i = 0; i < kSteps && r.ok() && *r; ++i) r = ix.Next();
  r = ix.Last();
  for (int i = 0; i < kSteps && r.ok() && *r; ++i) r = ix.Prev();
  std::vector<std::uint8_t> key(static_cast<std::size_t>(ix.key_length()), ' ');
  if (size > 0) key[0] = data[size / 2];
  for (bool exact : {false, true}) {
    (void)ix.Seek(SearchKey{std::span(key).first(key.size() > 1 ? 1 : key.size()), exact}, true);
  }
  (void)ix.Insert(key, 7);
  r = ix.First();
  (void)ix.Next();
  (void)ix.Remove(key, 7);
  (void)ix.Remove(key, 8);
  r = ix.Last();
  (void)ix.Prev();
  return 0;
}
