#include "platform/dos/file_mapping.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

// Mappings that can be live at once: more than the files a Dos can hold
// open (kMaxOpenFiles), for several Dos objects in one process. A file
// that finds the table full is simply not mapped.
constexpr int kMaxGuardedMappings = 512;

// One live mapping as the fault handler sees it. `begin` is 0 while the
// entry is free or being set up; the handler reads only atomics.
struct GuardSlot {
  std::atomic<bool> taken{false};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> faulted{false};
};

GuardSlot g_slots[kMaxGuardedMappings];
std::uintptr_t g_page_size = 4096;
struct sigaction g_previous;
bool g_installed = false;
std::once_flag g_install_once;
std::atomic<std::uint64_t> g_shorten_count{0};

void OnBusFault(int sig, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  // si_code > 0: raised by a faulting access, not sent by someone.
  if (info->si_code > 0) {
    for (GuardSlot& s : g_slots) {
      const std::uintptr_t begin = s.begin.load(std::memory_order_acquire);
      if (begin == 0 || address < begin || address >= s.end.load(std::memory_order_acquire)) {
        continue;
      }
      void* page = reinterpret_cast<void*>(address & ~(g_page_size - 1));
      if (::mmap(page, g_page_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                 -1, 0) != MAP_FAILED) {
        s.faulted.store(true, std::memory_order_release);
        return;  // the copy goes on over the zero page
      }
      break;
    }
  }
  // Not ours: what was there before.
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(sig, info, context);
    return;
  }
  if ((g_previous.sa_flags & SA_SIGINFO) == 0 && g_previous.sa_handler != SIG_DFL &&
      g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(sig);
    return;
  }
  if (info->si_code <= 0 && g_previous.sa_handler == SIG_IGN) return;
  // The default action: a faulting access faults again on return and ends
  // the process; a sent signal is sent again.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGBUS, &dfl, nullptr);
  if (info->si_code <= 0) ::raise(SIGBUS);
}

void Install() {
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page > 0) g_page_size = static_cast<std::uintptr_t>(page);
  struct sigaction action {};
  action.sa_sigaction = OnBusFault;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  g_installed = ::sigaction(SIGBUS, &action, &g_previous) == 0;
}

}  // namespace

bool FileMapping::Map(int fd, bool writable, std::uint64_t length) {
  Unmap();
  std::call_once(g_install_once, Install);
  if (!g_installed || length == 0) return false;
  length = (length + g_page_size - 1) & ~std::uint64_t{g_page_size - 1};
  int slot = -1;
  for (int i = 0; i < kMaxGuardedMappings; ++i) {
    bool expected = false;
    if (g_slots[i].taken.compare_exchange_strong(expected, true)) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return false;
  const int prot = writable ? PROT_READ | PROT_WRITE : PROT_READ;
  void* p = ::mmap(nullptr, static_cast<std::size_t>(length), prot, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    g_slots[slot].taken.store(false);
    return false;
  }
  GuardSlot& s = g_slots[slot];
  s.faulted.store(false, std::memory_order_relaxed);
  s.end.store(reinterpret_cast<std::uintptr_t>(p) + length, std::memory_order_release);
  s.begin.store(reinterpret_cast<std::uintptr_t>(p), std::memory_order_release);
  base_ = static_cast<std::uint8_t*>(p);
  length_ = length;
  writable_ = writable;
  slot_ = slot;
  return true;
}

void FileMapping::Unmap() {
  if (base_ == nullptr) return;
  GuardSlot& s = g_slots[slot_];
  s.begin.store(0, std::memory_order_release);
  s.end.store(0, std::memory_order_release);
  ::munmap(base_, static_cast<std::size_t>(length_));
  s.faulted.store(false, std::memory_order_relaxed);
  s.taken.store(false, std::memory_order_release);
  base_ = nullptr;
  length_ = 0;
  writable_ = false;
  slot_ = -1;
}

bool FileMapping::TakeFault() {
  // The handler runs on this thread, in the middle of the copy: keep the
  // compiler from moving the copy past the look at its flag.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!g_slots[slot_].faulted.load(std::memory_order_acquire)) return false;
  Unmap();
  return true;
}

void FileMapping::Prefetch(std::uint64_t position, std::size_t size) const {
  constexpr std::uint64_t kLine = 64;
  // A record of up to a few lines; longer reads bring their own.
  const std::uint64_t end = position + std::min<std::uint64_t>(size, 4 * kLine);
  for (std::uint64_t at = position & ~(kLine - 1); at < end; at += kLine)
    __builtin_prefetch(base_ + at);
}

bool FileMapping::CopyOut(std::uint64_t position, std::span<std::uint8_t> out) {
  std::memcpy(out.data(), base_ + position, out.size());
  return !TakeFault();
}

bool FileMapping::StoreInWord(std::uint64_t position, std::span<const std::uint8_t> data) {
  const std::uint64_t at = position & ~std::uint64_t{7};
  std::atomic_ref<std::uint64_t> word(*reinterpret_cast<std::uint64_t*>(base_ + at));
  std::uint64_t value = word.load(std::memory_order_relaxed);
  std::memcpy(reinterpret_cast<std::uint8_t*>(&value) + (position - at), data.data(), data.size());
  word.store(value, std::memory_order_relaxed);
  return !TakeFault();
}

void FileMapping::Shortened() { g_shorten_count.fetch_add(1, std::memory_order_acq_rel); }

std::uint64_t FileMapping::ShortenCount() {
  return g_shorten_count.load(std::memory_order_acquire);
}

}  // namespace platform
