/*
 * Connects a NALOOM module's service calls to the line objects and decides whose thread may run
 * module code. A run enters through the header's run entry; the module calls back through the
 * function slots the Host constructor fills, and each service finds its line by number in a
 * process-wide table. The header is shared, so the current line's fields are copied in when it
 * gains the lock or baton, and its status is saved before it lets go. Construct the Host first,
 * add any lines it is to own, call Initialise, then start the runs.
 */
#include "platform/host/host.h"

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/host/caller_line.h"

namespace platform {
namespace {

// The one host of the process: the services reach it from the module.
Host* g_host = nullptr;
// Indexed by the line number cut to eight bits, so lines live at the same time need numbers that
// differ in the low byte. The entries do not own their lines.
Line* g_lines[256] = {};

// There is no null test: the number must belong to a line registered by an Add function or by
// RunLineNow.
Line& LineOf(std::uint8_t number) { return *g_lines[number]; }

std::int32_t SvcWait(std::uint8_t line, std::uint16_t mask) {
  return LineOf(line).WaitForEvents(mask);
}
std::int32_t SvcPoll(std::uint8_t line) { return LineOf(line).Poll(); }
std::int32_t SvcReadKey(std::uint8_t line) { return LineOf(line).ReadKey(); }
std::int32_t SvcKeyWaiting(std::uint8_t line) { return LineOf(line).KeyWaiting(); }
std::int32_t SvcSend(std::uint8_t line, const std::uint8_t* text) {
  return LineOf(line).Send(text);
}
std::int32_t SvcFlush(std::uint8_t line) { return LineOf(line).Flush(); }
std::int32_t SvcSwitchLine(std::uint8_t, std::uint16_t) { return 0; }
std::int32_t SvcTimer(std::uint8_t line, std::uint16_t units) {
  return LineOf(line).StartTimer(units);
}
std::int32_t SvcRunState(std::uint8_t, std::uint16_t) { return 0; }
// The sysop's table of host commands; without one every number is refused.
// The command runs without the host lock: other lines go on meanwhile.
std::int32_t SvcHostCommand(std::uint8_t line, std::uint16_t command, const std::uint8_t* text,
                            std::uint16_t length) {
  HostCommandRunner* commands = g_host != nullptr ? g_host->commands() : nullptr;
  if (commands == nullptr) return -1;
  Line& l = LineOf(line);
  // The option text is copied while the lock is still held; after Unlock another line's module
  // code may run and change what the pointer refers to.
  const std::string option(reinterpret_cast<const char*>(text), length);
  g_host->Unlock(l);
  const int r = commands->RunCommand(l, command, option);
  g_host->Lock(l);
  // The runner's 1 and 2 become -1 and -2, so an unknown command gives the module the same -1 as a
  // missing table.
  return r == 0 ? 0 : -r;
}

// The length leaves out the end mark. The limit is tested first, so a text without a mark is read
// for at most NALOOM_MAX_SEND bytes.
std::size_t TextLength(const std::uint8_t* text) {
  std::size_t n = 0;
  while (n < NALOOM_MAX_SEND && text[n] != NALOOM_TEXT_END) ++n;
  return n;
}

// A caller typing from a key script, with a transcript of the output.
class ScriptLine : public Line {
 public:
  ScriptLine(Host& host, LineSettings settings, KeyScript script, std::string* transcript)
      : Line(host, std::move(settings)), script_(std::move(script)), transcript_(transcript) {}

  // Returns 0 when an awaited event is due and -1 through Drop once the caller is gone. A mask
  // with nothing to wait for also returns 0, as blocking on it would have no event to end it.
  std::int32_t WaitForEvents(std::uint16_t mask) override {
    const bool keyboard = (mask & NALOOM_EVENT_KEYBOARD) != 0;
    const bool timer = (mask & NALOOM_EVENT_TIMER) != 0 && timer_set_;
    for (;;) {
      if (keyboard && Available()) return 0;
      // The signed difference keeps the test right when the tick count wraps: with now at
      // 0xFFFFFFFE and a deadline of 5 it is -7, so not yet due. A passed deadline goes on
      // answering until StartTimer sets a new one.
      if (timer && static_cast<std::int32_t>(host_.now() - timer_deadline_) >= 0) {
        key_since_timed_wait_ = false;
        return 0;
      }
      // After the hang-up a timed wait right after a key is still answered
      // by its timer (a lone ESC as the last key is the Escape key), as on
      // a connection line; the next wait drops the caller.
      const bool gone = keyboard && Exhausted() && host_.now() >= script_.drop_at;
      if (gone && !(timer && key_since_timed_wait_)) return Drop();
      if (!keyboard && !timer) return 0;
      std::uint32_t wake = 0xFFFFFFFF;
      // Once the caller is gone, NextKeyTime is a moment already past. Using it would hand the
      // baton straight back without moving the clock, and the pending timer might never come due.
      if (keyboard && !gone) wake = NextKeyTime();
      if (timer && timer_deadline_ < wake) wake = timer_deadline_;
      host_.Block(*this, wake);
    }
  }
  // Moving the clock here lets a program that only polls still reach its later keys and deadlines.
  std::int32_t Poll() override {
    host_.SetTicks(host_.now() + 1);
    host_.Yield(*this);
    return 0;
  }
  std::int32_t ReadKey() override {
    for (;;) {
      if (Available()) {
        // Lets the next timed wait in WaitForEvents end by its timer even if the script has run
        // out.
        key_since_timed_wait_ = true;
        return script_.keys[next_++].key;
      }
      if (Exhausted() && host_.now() >= script_.drop_at) return Drop();
      host_.Block(*this, NextKeyTime());
    }
  }
  std::int32_t KeyWaiting() override { return Available() ? 1 : 0; }
  std::int32_t Send(const std::uint8_t* text) override {
    transcript_->append(reinterpret_cast<const char*>(text), TextLength(text));
    return 0;
  }
  std::int32_t Flush() override { return 0; }
  bool WriteHostText(std::string_view text) override {
    transcript_->append(text);
    return true;
  }

 private:
  bool Available() const {
    return next_ < script_.keys.size() && script_.keys[next_].at <= host_.now();
  }
  bool Exhausted() const { return next_ >= script_.keys.size(); }
  std::uint32_t NextKeyTime() const {
    return Exhausted() ? script_.drop_at : script_.keys[next_].at;
  }

  KeyScript script_;
  std::size_t next_ = 0;
  bool key_since_timed_wait_ = false;
  std::string* transcript_;
};

}  // namespace

// --- ModuleLibrary -------------------------------------------------------

std::unique_ptr<ModuleLibrary> ModuleLibrary::Open(const std::string& path, std::string& error) {
  // RTLD_NOW makes an unresolved function fail here instead of in the middle of a run.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* e = dlerror();
    error = e != nullptr ? e : "cannot load " + path;
    return nullptr;
  }
  auto entry = reinterpret_cast<NaloomModuleFn>(dlsym(handle, NALOOM_MODULE_SYMBOL));
  NaloomHeader* header = entry != nullptr ? entry() : nullptr;
  if (header == nullptr || header->mark[0] != 'O' || header->mark[1] != 'M' ||
      header->version != NALOOM_VERSION_WORD || header->initialise == nullptr) {
    error = path + " is not a NALOOM module";
    dlclose(handle);
    return nullptr;
  }
  return std::unique_ptr<ModuleLibrary>(new ModuleLibrary(handle, header));
}

// Nothing may use the header or call its entries after this, so runs must be over first.
ModuleLibrary::~ModuleLibrary() { dlclose(handle_); }

// --- Line ------------------------------------------------------------------

Line::Line(Host& host, LineSettings settings) : host_(host), settings_(std::move(settings)) {
  // A paragraph is 16 bytes: 100 paragraphs give a zeroed area of 1600 bytes.
  area_.assign(static_cast<std::size_t>(host.header().data_paragraphs) * 16, 0);
  user_ = MakeUserRecord(settings_.user);
}

std::int32_t Line::StartTimer(std::uint16_t units) {
  timer_deadline_ = host_.now() + units;
  timer_set_ = true;
  return 0;
}

// Needs the lock or baton, since resume enters module code. The flag is set before that call, so a
// service that lands here again during it gets -1 at once instead of a second resume.
std::int32_t Line::Drop() {
  if (!dropped_) {
    dropped_ = true;
    (void)host_.header().resume(area_.data());
  }
  return -1;
}

// --- Host ------------------------------------------------------------------

Host::Host(NaloomHeader& header, Dos* module_dos, bool scripted)
    : header_(header), module_dos_(module_dos), scripted_(scripted) {
  g_host = this;
  header_.wait_for_events = SvcWait;
  header_.poll = SvcPoll;
  header_.read_key = SvcReadKey;
  header_.key_waiting = SvcKeyWaiting;
  header_.send_text = SvcSend;
  header_.flush_output = SvcFlush;
  header_.switch_line = SvcSwitchLine;
  header_.start_timer = SvcTimer;
  header_.run_state = SvcRunState;
  header_.host_command = SvcHostCommand;
  header_.module_dos = module_dos_;
  // The module gets the clock's address, not a copy, so the Host must outlive every run.
  header_.ticks = &ticks_;
  header_.host_context = this;
}

// The ticker thread writes to this object, so it is joined before the members go.
Host::~Host() {
  ticking_ = false;
  if (ticker_.joinable()) ticker_.join();
  for (auto& l : g_lines) l = nullptr;
  g_host = nullptr;
}

bool Host::Initialise() {
  std::uint32_t resident = 0;
  // An unset DOS gate comes from the first line, or from the module's own gate when no line has
  // been added yet.
  if (header_.dos == nullptr && !lines_.empty()) header_.dos = lines_.front()->settings().dos;
  if (header_.dos == nullptr) header_.dos = module_dos_;
  return header_.initialise(0xFFFFFFFF, &resident) == 0;
}

Line& Host::AddStreamLine(LineSettings settings, StreamOptions io) {
  CallerOptions caller;
  caller.charset = io.translate ? Charset::kUtf8 : Charset::kCp437;
  caller.line_ends = io.translate;
  lines_.push_back(std::make_unique<CallerLine>(
      *this, std::move(settings), std::make_unique<FdConnection>(io.in_fd, io.out_fd), caller));
  g_lines[static_cast<std::uint8_t>(lines_.back()->settings().number)] = lines_.back().get();
  // turns_ grows together with lines_, so one index serves both.
  turns_.emplace_back();
  return *lines_.back();
}

Line& Host::AddScriptLine(LineSettings settings, KeyScript script, std::string* transcript) {
  lines_.push_back(
      std::make_unique<ScriptLine>(*this, std::move(settings), std::move(script), transcript));
  g_lines[static_cast<std::uint8_t>(lines_.back()->settings().number)] = lines_.back().get();
  turns_.emplace_back();
  return *lines_.back();
}

// An unlisted line yields 0, the same as the first line, so scheduling by index is only for lines
// in lines_.
std::size_t Host::IndexOf(const Line& line) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].get() == &line) return i;
  }
  return 0;
}

// Readers do not take mu_, hence the atomic store. Relaxed order is enough, as no other data is
// published through the tick value.
void Host::SetTicks(std::uint32_t t) {
  __atomic_store_n(const_cast<std::uint32_t*>(&ticks_), t, __ATOMIC_RELAXED);
}

void Host::SwitchIn(Line& line) {
  header_.line = static_cast<std::uint8_t>(line.settings_.number);
  header_.user_record = line.user_.data();
  header_.dos = line.settings_.dos;
  header_.options = line.settings_.options;
  header_.status = line.status_;
}

// Only the status needs saving: the user record is reached through a pointer to the line's own
// array, and SwitchIn sets the other fields afresh.
void Host::SwitchOut(Line& line) { line.status_ = header_.status; }

void Host::Lock(Line& line) {
  std::unique_lock<std::mutex> lk(mu_);
  if (scripted_) {
    const std::size_t me = IndexOf(line);
    // Waiting for started_ keeps the first line from running before RunAll has created all the
    // threads.
    cv_.wait(lk, [&] { return started_ && holder_ == me; });
  } else if (!held_ && waiting_.empty()) {
    held_ = true;
  } else {
    // The entry lives on this thread's stack. Unlock takes it off the queue before granting the
    // turn, so no pointer to it is left when this returns.
    Waiter me;
    waiting_.push_back(&me);
    waiter_count_.store(waiting_.size(), std::memory_order_relaxed);
    me.cv.wait(lk, [&] { return me.granted; });  // Unlock passed the lock on
  }
  held_since_ = std::chrono::steady_clock::now();
  lk.unlock();
  SwitchIn(line);
}

void Host::Unlock(Line& line) {
  // The status must be saved before the lock passes on, or the next line's SwitchIn would
  // overwrite it. A scripted line keeps the baton here, so the other lines stand still during its
  // host command.
  SwitchOut(line);
  if (scripted_) return;
  std::lock_guard<std::mutex> lk(mu_);
  if (waiting_.empty()) {
    held_ = false;
    return;
  }
  // held_ stays true through the hand-over, so a newcomer cannot slip in ahead of the queue.
  // Notifying under mu_ keeps the waiter from returning and destroying its condition variable too
  // early.
  Waiter* next = waiting_.front();
  waiting_.pop_front();
  waiter_count_.store(waiting_.size(), std::memory_order_relaxed);
  next->granted = true;
  next->cv.notify_one();
}

void Host::GiveWay(Line& line) {
  // A poll comes every few steps; giving way at each would cost more in
  // thread switches than the steps themselves.
  constexpr auto kSlice = std::chrono::milliseconds(2);
  if (waiter_count_.load(std::memory_order_relaxed) == 0) return;
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (waiting_.empty()) return;
    if (std::chrono::steady_clock::now() - held_since_ < kSlice) return;
  }
  // The first waiter gets the lock and this line joins the end: with B and C queued, A runs again
  // after both.
  Unlock(line);
  Lock(line);
}

// Looks round the lines starting after `from` and ending with it: for three lines and from 1, the
// order is 2, 0, 1. The first ready or due line wins. If none is, the clock moves to the earliest
// wake, say 25 out of 40 and 25, and the next pass finds that line.
void Host::PassBaton(std::size_t from) {
  const std::size_t n = turns_.size();
  for (;;) {
    bool any_blocked = false;
    std::uint32_t earliest = 0xFFFFFFFF;
    for (std::size_t k = 1; k <= n; ++k) {
      const std::size_t j = (from + k) % n;
      Turn& t = turns_[j];
      if (t.state == State::kReady || (t.state == State::kBlocked && t.wake <= now())) {
        t.state = State::kReady;
        holder_ = j;
        return;
      }
      if (t.state == State::kBlocked) {
        any_blocked = true;
        if (t.wake < earliest) earliest = t.wake;
      }
    }
    if (!any_blocked) {
      // No line has index n, so nobody holds the baton.
      holder_ = n;  // every line is done
      return;
    }
    SetTicks(earliest);  // every line waits: the clock jumps ahead
  }
}

void Host::Block(Line& line, std::uint32_t wake) {
  SwitchOut(line);
  {
    std::unique_lock<std::mutex> lk(mu_);
    const std::size_t me = IndexOf(line);
    turns_[me] = {State::kBlocked, wake};
    PassBaton(me);
    // The scripted lines share one condition variable, so all are woken and only the new holder
    // gets past its test.
    cv_.notify_all();
    cv_.wait(lk, [&] { return holder_ == me; });
  }
  SwitchIn(line);
}

void Host::Yield(Line& line) {
  SwitchOut(line);
  {
    std::unique_lock<std::mutex> lk(mu_);
    const std::size_t me = IndexOf(line);
    // Staying ready means the baton comes back without a clock jump once the other lines have had
    // their chance.
    turns_[me] = {State::kReady, 0};
    PassBaton(me);
    cv_.notify_all();
    cv_.wait(lk, [&] { return holder_ == me; });
  }
  SwitchIn(line);
}

void Host::RunLine(std::size_t index) {
  Line& line = *lines_[index];
  Lock(line);
  const std::string& tail = line.settings_.tail;
  header_.run(3, reinterpret_cast<const std::uint8_t*>(tail.data()),
              static_cast<std::uint16_t>(tail.size()), line.area_.data(),
              static_cast<std::uint32_t>(line.area_.size()));
  if (scripted_) {
    SwitchOut(line);
    std::unique_lock<std::mutex> lk(mu_);
    // Must come before PassBaton: a finished line still marked ready could be given the baton and
    // would never pass it on.
    turns_[index].state = State::kDone;
    PassBaton(index);
    cv_.notify_all();
  } else {
    Unlock(line);
  }
  line.RunEnded();
}

// The table entry is written under the lock because services of other lines read the table while
// holding it.
void Host::RunLineNow(Line& line) {
  Lock(line);
  // The services find the line by its number; a number is reused by the
  // next caller on it once this run is over.
  g_lines[static_cast<std::uint8_t>(line.settings_.number)] = &line;
  const std::string& tail = line.settings_.tail;
  header_.run(3, reinterpret_cast<const std::uint8_t*>(tail.data()),
              static_cast<std::uint16_t>(tail.size()), line.area_.data(),
              static_cast<std::uint32_t>(line.area_.size()));
  Unlock(line);
  line.RunEnded();
}

void Host::StartClock() {
  if (ticking_) return;
  ticking_ = true;
  ticker_ = std::thread([this] {
    const auto start = std::chrono::steady_clock::now();
    while (ticking_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      // Computed from the total time elapsed, so late wake-ups do not add up. Multiplying first
      // keeps the fraction: 1000 ms give 18 ticks and 10000 ms give 182. A restarted clock counts
      // from 0 again.
      SetTicks(static_cast<std::uint32_t>(ms.count() * 182 / 10000));  // 18.2 ticks a second
    }
  });
}

void Host::StopClock() {
  // The flag must be cleared before the join, which then waits for the ticker's current sleep to
  // end.
  ticking_ = false;
  if (ticker_.joinable()) ticker_.join();
}

void Host::RunAll() {
  if (!scripted_) StartClock();
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < lines_.size(); ++i) threads.emplace_back([this, i] { RunLine(i); });
  if (scripted_) {
    std::lock_guard<std::mutex> lk(mu_);
    started_ = true;
    holder_ = 0;
    cv_.notify_all();
  }
  // The clock runs until the last line has finished, as their timers depend on it.
  for (auto& t : threads) t.join();
  StopClock();
}

// Arguments are joined by single spaces without quoting: A.COM with x and y gives "A.COM x y".
std::string CommandTail(const std::string& dos_name, const std::vector<std::string>& rest) {
  std::string tail = dos_name;
  for (const std::string& r : rest) {
    tail += ' ';
    tail += r;
  }
  return tail;
}

}  // namespace platform
