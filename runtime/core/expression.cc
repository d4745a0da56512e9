#include "runtime/core/expression.h"

#include <cstring>

#include "format/bytes.h"
#include "format/element_types.h"
#include "format/operators.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/glossary.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/macro.h"
#include "runtime/core/memory_file.h"
#include "runtime/core/memvars.h"
#include "runtime/core/number_functions.h"
#include "runtime/core/plain_step.h"
#include "runtime/core/run.h"
#include "runtime/core/value_codes.h"

namespace runtime {
namespace {

using format::ErrorCode;
using format::Status;

constexpr std::uint16_t kIif = 0x001C;
// VAL answers a non-character argument with its own code 9, so its
// argument is not held to the call's argument type.
constexpr std::uint16_t kVal = 0x0047;
constexpr std::uint16_t kArrayValue = 0x01FE;
constexpr std::uint16_t kArrayTarget = 0x01FF;
constexpr int kMaxResolveDepth = 16;

// The function table: one handler per code of each page. Every line runs
// the same handlers, so the table is built once when the module starts.
struct FunctionTable {
  std::array<FunctionHandler, 256> page0{};
  std::array<FunctionHandler, 256> page1{};
};
FunctionTable& Functions() {
  static FunctionTable table;
  return table;
}
struct FieldResolvers {
  FieldResolver field = nullptr;
  FieldResolver alias_field = nullptr;
};
FieldResolvers& Resolvers() {
  static FieldResolvers r;
  return r;
}

std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

bool TypeSatisfies(std::uint8_t want, std::uint8_t got) {
  if (want == 0 || want == '?') return true;
  if (want == 'C' || want == 'B') return got == 'B';
  return want == got;
}

// The handler of a function code; nullptr when there is none (code 31).
FunctionHandler FindFunction(std::uint16_t code) {
  const FunctionTable& t = Functions();
  switch (code >> 8) {
    case 0:
      return t.page0[code & 0xFF];
    case 1:
      return t.page1[code & 0xFF];
    default:
      return nullptr;
  }
}

Status ResolveDepthGuard(RunMemory& m) {
  if (m.resolve_depth >= kMaxResolveDepth) return ErrorCode::kInvalidGlossary;
  return Status();
}

Status RunCall(Run& run, FunctionCall& call);
Status RunCompactCall(Run& run, const CompactRecord& c, const CompactCall& cc, FunctionCall& call);

// The compact form of the loop's current record when it is evaluated from
// there; nullptr otherwise (the decoded head it belongs to must still be
// the current record's).
const CompactRecord* CurrentCompact(const Run& run) {
  const std::uint16_t slot = run.record.slot;
  if (slot == kNoDecodedSlot) return nullptr;
  const DecodedRecord& d = run.decoded[slot];
  if (d.compact.state != CompactState::kFast || d.generation != run.window_generation ||
      d.record.at != run.record.at || d.record.position != run.record.position) {
    return nullptr;
  }
  return &d.compact;
}

// The name entry of the global reference `w` in the glossary area, or
// nullptr.
inline const std::uint8_t* NameEntry(const Run& run, std::uint16_t w) {
  if (w < 0x8100 || IsTempRef(w) || IsOperandRef(w)) return nullptr;
  const int off = (w & 0x7FFF) - 0x100;
  if (off + 8 > GlossaryUsed(run)) return nullptr;
  const std::uint8_t* e = run.pool.data() + static_cast<std::size_t>(run.glossary_at + 2 + off);
  return e[0] == 'V' ? e : nullptr;
}

// Where the number or date of the global name `w` lies in the pool when
// the name is a memory variable without records, or whose one record is
// private or a reference (a parameter passed by reference) to a name or
// a private record (ResolveQuick's first cases, and the reference one
// step of ReadVariable's walk); kNoValue otherwise. Only reads.
inline std::uint16_t NumberOfName(const Run& run, std::uint16_t w) {
  const RunMemory& m = run.memory;
  const std::uint8_t* e = NameEntry(run, w);
  if (e == nullptr || e[1] != 0) return kNoValue;
  std::uint16_t ptr = kNoValue;
  const std::uint16_t link = Word(e + kDefLinkAt);
  if (link == 0) {
    ptr = Word(e + kDefValueAt);
  } else if (link < 0x8000 && link - 1 + kRecordSize <= m.stack_used) {
    const std::uint8_t* r = m.stack.data() + (link - 1);
    if (Word(r + kDefLinkAt) == 0 && r[kRecordKindAt] == kKindPrivate) {
      ptr = Word(r + kDefValueAt);
    } else if (Word(r + kDefLinkAt) == 0 && r[kRecordKindAt] == kKindReference) {
      // The definition it stands for, whose own links are not followed.
      const std::uint16_t to = Word(r + kDefValueAt);
      const std::uint8_t* d = nullptr;
      if (to != 0 && to < 0x8000) {
        if (to - 1 + kRecordSize <= m.stack_used) d = m.stack.data() + (to - 1);
        if (d != nullptr && d[kRecordKindAt] != kKindPrivate) d = nullptr;
      } else {
        d = NameEntry(run, to);
      }
      if (d != nullptr) ptr = Word(d + kDefValueAt);
    }
  }
  if (ptr == kNoValue || ptr >= m.pool_used) return kNoValue;
  const std::uint8_t t = m.pool[ptr];
  return t == 'N' || t == 'D' ? ptr : kNoValue;
}

// ResolveItem with the common cases first: a number constant of the
// record and a plain memory variable name. `found`: where in the pool a
// name's number, date or text was read, when it was (kNoValue otherwise).
inline Status ResolveQuick(Run& run, std::uint16_t w, Item& item,
                           std::uint16_t* found = nullptr) {
  const RunMemory& m = run.memory;
  if (w < format::kGlobalRefBit) {
    const std::uint32_t off = w - format::kLocalRefBase;
    const std::uint8_t* g = m.view.glossary;
    if (g != nullptr && off + 9 <= m.view.glossary_size && g[off] == 'N') {
      item.type = 'N';
      std::memcpy(&item.num, g + off + 1, 8);
      return Status();
    }
    if (g != nullptr && off + 2 <= m.view.glossary_size && g[off] == 'B' &&
        off + 2 + g[off + 1] <= m.view.glossary_size) {
      item.type = 'B';
      item.len = g[off + 1];
      item.text = g + off + 2;
      return Status();
    }
  } else if (w >= 0x8100 && !IsTempRef(w) && !IsOperandRef(w)) {
    const int off = (w & 0x7FFF) - 0x100;
    if (off + 8 <= GlossaryUsed(run)) {
      const std::uint8_t* e = run.pool.data() + static_cast<std::size_t>(run.glossary_at + 2 + off);
      if (e[0] == 'V' && e[1] == 0) {
        // A defined name without records, or with one private record:
        // ReadVariableAt's own first cases, without the call.
        std::uint16_t ptr = kNoValue;
        const std::uint16_t link = Word(e + kDefLinkAt);
        if (link == 0) {
          ptr = Word(e + kDefValueAt);
        } else if (link < 0x8000 && link - 1 + kRecordSize <= m.stack_used) {
          const std::uint8_t* r = m.stack.data() + (link - 1);
          if (Word(r + kDefLinkAt) == 0 && r[kRecordKindAt] == kKindPrivate)
            ptr = Word(r + kDefValueAt);
        }
        if (ptr != kNoValue && ptr < m.pool_used) {
          const std::uint8_t* p = m.pool.data() + ptr;
          if (p[0] == 'N' || p[0] == 'D') {
            item.type = p[0];
            std::memcpy(&item.num, p + 1, 8);
            if (found != nullptr) *found = ptr;
            return Status();
          }
          if (p[0] == 'B') {
            item.type = 'B';
            item.len = p[1];
            item.text = p + 2;
            if (found != nullptr) *found = ptr;
            return Status();
          }
        }
        return ReadVariableAt(run, w, e, item);
      }
    }
  }
  return ResolveItem(run, w, item);
}

// Arguments that name a variable to store into (FINDFIRST, FINDNEXT) or a
// keyword (ULREPLACE) rather than a value.
bool TakesName(std::uint16_t code, int arg) {
  switch (code) {
    case 0x0140:
      return arg == 0;  // ULREPLACE
    case 0x014F:
      return arg == 0 || arg == 3;  // FINDFIRST
    case 0x0150:
      return arg == 1;  // FINDNEXT
    default:
      return false;
  }
}

Status ResolveLocalResult(Run& run, std::uint16_t ref, Item& out) {
  RunMemory& m = run.memory;
  for (int i = 0; i < m.call_count; ++i) {
    FunctionCall& c = m.calls[static_cast<std::size_t>(i)];
    if (c.slot != ref) continue;
    if (c.result == 0 && !c.kept) {
      if (c.running) return ErrorCode::kIrUndefined;
      c.running = true;
      const CompactRecord* compact = c.fast >= 0 ? CurrentCompact(run) : nullptr;
      Status s;
      if (compact != nullptr) {
        s = RunCompactCall(run, *compact, compact->calls[static_cast<std::size_t>(c.fast)], c);
      } else {
        s = RunCall(run, c);
        ++m.names_generation;  // the forms that take a name may store into it
      }
      c.running = false;
      if (!s.ok()) return s;
    }
    if (c.kept) {
      out = c.value;
      return Status();
    }
    return ResolveItem(run, c.result, out);
  }
  return ErrorCode::kIrUndefined;  // no call produces this slot
}

// Evaluates argument `k` of a function entry, whose element list starts
// at `p` (the argument type byte).
Status EvaluateArgument(Run& run, const std::uint8_t* p, std::size_t room, Item& out,
                        std::uint16_t& single, bool check_type = true) {
  if (room < 2) return ErrorCode::kInvalidInstructionFormat;
  const int count = p[1];
  if (count == 0 || room < 2u + 2u * static_cast<std::size_t>(count))
    return ErrorCode::kInvalidInstructionFormat;
  Status s = EvaluateElements(run, std::span(p + 2, 2u * static_cast<std::size_t>(count)), count,
                              out, single);
  if (!s.ok()) return s;
  if (count == 1) {
    s = ResolveQuick(run, single, out);
    if (!s.ok()) return s;
  }
  if (check_type && !TypeSatisfies(p[0], out.type)) return ErrorCode::kWrongInputType;
  return Status();
}

Status RunCall(Run& run, FunctionCall& call) {
  RunMemory& m = run.memory;
  const std::uint8_t* f = m.view.functions;
  const std::uint32_t size = m.view.functions_size;
  std::uint32_t at = call.at;
  if (at + 6 > size) return ErrorCode::kInvalidInstructionFormat;
  const std::uint16_t code = Word(f + at);
  const std::uint8_t result_type = f[at + 2];
  const int k = f[at + 5];
  at += 6;
  if (m.argument_words + 1 + k > kArgumentStackWords) return ErrorCode::kPstackOverflow;
  m.argument_words += 1 + k;
  struct Release {
    RunMemory& m;
    int n;
    ~Release() { m.argument_words -= n; }
  } release{m, 1 + k};

  // Offsets of the arguments.
  std::array<std::uint32_t, kMaxArguments> arg_at{};
  const int stored = k < kMaxArguments ? k : kMaxArguments;
  for (int i = 0; i < k; ++i) {
    if (at + 2 > size) return ErrorCode::kInvalidInstructionFormat;
    if (i < kMaxArguments) arg_at[static_cast<std::size_t>(i)] = at;
    at += 2u + 2u * f[at + 1];
    if (at > size) return ErrorCode::kInvalidInstructionFormat;
  }
  if (k > kMaxArguments) return codes::kRtExtraArgument;

  FunctionOut out;
  Item result;
  if (code == kIif) {
    if (k != 3) return codes::kMissingArgument;
    Item cond;
    std::uint16_t single = 0;
    Status s = EvaluateArgument(run, f + arg_at[0], size - arg_at[0], cond, single);
    if (!s.ok()) return s;
    if (cond.type != 'L') return ErrorCode::kWrongInputType;
    const std::uint32_t branch = cond.logical ? arg_at[1] : arg_at[2];
    s = EvaluateArgument(run, f + branch, size - branch, result, single);
    if (!s.ok()) return s;
  } else {
    FunctionArgs args;
    args.count = stored;
    if (m.live_calls >= kMaxLiveCalls) return ErrorCode::kPstackOverflow;
    m.live_args[static_cast<std::size_t>(m.live_calls++)] = {args.items.data(), stored};
    struct Leave {
      RunMemory& m;
      ~Leave() { --m.live_calls; }
    } leave{m};
    const bool array_form = code == kArrayValue || code == kArrayTarget;
    for (int i = 0; i < stored; ++i) {
      const std::uint32_t a = arg_at[static_cast<std::size_t>(i)];
      if (array_form && i == 0) {
        // The array's name is passed as it stands, not read.
        if (f[a + 1] != 1) return ErrorCode::kInvalidInstructionFormat;
        args.refs[0] = Word(f + a + 2);
        continue;
      }
      std::uint16_t single = 0;
      Item& item = args.items[static_cast<std::size_t>(i)];
      Status s = EvaluateArgument(run, f + a, size - a, item, single, code != kVal);
      if (s.code() == codes::kUndefinedVariable && TakesName(code, i) && f[a + 1] == 1) {
        // A variable the function stores into, or a bare keyword: passed by
        // its name even when it has no value yet.
        args.refs[static_cast<std::size_t>(i)] = Word(f + a + 2);
        item = Item{};
        continue;
      }
      if (!s.ok()) return s;
      if (f[a + 1] == 1) args.refs[static_cast<std::size_t>(i)] = single;
    }
    if (code == kArrayValue || code == kArrayTarget) {
      if (args.count != 2 || args.refs[0] == 0) return ErrorCode::kInvalidInstructionFormat;
      if (code == kArrayValue) {
        Status s = ReadArrayElement(run, args.refs[0], args.items[1], result);
        if (!s.ok()) return s;
      } else {
        auto index = TargetIndex(args.items[1]);
        if (!index.ok()) return index.status();
        result.type = 'Q';
        result.num = *index;
        result.ref = args.refs[0];
      }
    } else {
      Status s = CallFunction(run, code, args, out);
      if (!s.ok()) return s;
      result = out.item;
    }
  }
  if (result_type != 0 && !TypeSatisfies(result_type, result.type))
    return ErrorCode::kWrongTypeForFunction;
  switch (result.type) {
    case 'N':
    case 'D':
    case 'M':
    case 'L':
      // Kept in the call: reading the slot needs no stored copy.
      call.value = result;
      call.kept = true;
      return Status();
    default:
      break;
  }
  auto ref = StoreTemp(run, result);
  if (!ref.ok()) return ref.status();
  call.result = *ref;
  return Status();
}

Status ReadFunctionList(Run& run) {
  RunMemory& m = run.memory;
  m.call_count = 0;
  if (m.view.functions == nullptr || m.view.functions_size == 0) return Status();
  const std::uint8_t* f = m.view.functions;
  const std::uint32_t size = m.view.functions_size;
  const int n = f[0];
  if (n > kMaxRecordFunctions) return ErrorCode::kInvalidInstructionFormat;
  std::uint32_t at = 1;
  for (int i = 0; i < n; ++i) {
    if (at + 6 > size) return ErrorCode::kInvalidInstructionFormat;
    FunctionCall& c = m.calls[static_cast<std::size_t>(i)];
    c.slot = Word(f + at + 3);
    c.at = at;
    c.result = 0;
    c.running = false;
    c.kept = false;
    c.fast = -1;
    const int k = f[at + 5];
    at += 6;
    for (int a = 0; a < k; ++a) {
      if (at + 2 > size) return ErrorCode::kInvalidInstructionFormat;
      at += 2u + 2u * f[at + 1];
      if (at > size) return ErrorCode::kInvalidInstructionFormat;
    }
  }
  m.call_count = n;
  return Status();
}

// The dispatch form of a stored value (type byte at `p`).
Value StoredValue(const std::uint8_t* p) {
  switch (p[0]) {
    case 'B':
      return Value{'B', std::span<const std::uint8_t>(p + 2, p[1])};
    case 'L':
      return Value{'L', std::span<const std::uint8_t>(p + 1, 1)};
    case 'Q':
      return Value{'Q', std::span<const std::uint8_t>(p + 1, 4)};
    case 'W':
      return Value{'W', std::span<const std::uint8_t>(p + 1, 2)};
    default:
      return Value{p[0], std::span<const std::uint8_t>(p + 1, 8)};
  }
}

format::Result<Value> ResolveHook(Run& run, std::uint16_t ref) {
  // Computed operands show their bytes in place; temporaries are already
  // stored in their value form.
  if (IsOperandRef(ref)) {
    const RunMemory& m = run.memory;
    if (ref - kOperandRefBase >= m.operand_used) return ErrorCode::kInvalidArgp;
    const Item& it = m.operand_items[static_cast<std::size_t>(ref - kOperandRefBase)];
    switch (it.type) {
      case 'N':
      case 'D':
      case 'M':
        return Value{it.type, std::span(reinterpret_cast<const std::uint8_t*>(&it.num), 8)};
      case 'L':
        return Value{'L', std::span(reinterpret_cast<const std::uint8_t*>(&it.logical), 1)};
      case 'B':
        return Value{'B', std::span(it.text, it.len)};
      default:
        break;
    }
  }
  if (IsTempRef(ref)) {
    const RunMemory& m = run.memory;
    const std::uint8_t* p = m.temp.data() + (ref - kTempRefBase);
    if (p[0] != '-') return StoredValue(p);
  }
  Item item;
  Status s = ResolveItem(run, ref, item);
  if (!s.ok()) return s;
  return ItemToValue(run, item);
}

void ReleaseTemporaries(Run& run) {
  RunMemory& m = run.memory;
  if (!m.started) {
    m.started = true;
    StartNames(run);
  }
  m.temp_used = 0;
  m.call_count = 0;
  m.argument_words = 0;
  m.eval_top = 0;
  m.operand_used = 0;
  m.live_calls = 0;
}

}  // namespace

void PinLiveItems(Run& run) {
  RunMemory& m = run.memory;
  const std::uint8_t* lo = m.pool.data();
  const std::uint8_t* hi = lo + kMemoryPoolSize;
  auto pin = [&](Item& item) {
    if (item.type != 'B' || item.text < lo || item.text >= hi) return;
    auto ref = StoreTemp(run, item);
    if (ref.ok()) {
      item.text = m.temp.data() + (*ref - kTempRefBase) + 2;
    } else {
      item.len = 0;  // no room: the text is dropped rather than left to move
      item.text = m.temp.data();
    }
  };
  for (int i = 0; i < m.eval_top; ++i) pin(m.eval_stack[static_cast<std::size_t>(i)]);
  for (int i = 0; i < m.operand_used; ++i) pin(m.operand_items[static_cast<std::size_t>(i)]);
  for (int c = 0; c < m.live_calls; ++c) {
    const LiveArgs& a = m.live_args[static_cast<std::size_t>(c)];
    for (int i = 0; i < a.count; ++i) pin(a.items[i]);
  }
}

std::size_t RuntimeEntrySize(std::span<const std::uint8_t> e) {
  if (e.empty()) return 0;
  switch (e[0]) {
    case '-':
      return 1;
    case 'T':
    case 'R':
    case 'I':
      return e.size() >= 3 ? 3 : 0;
    case 'Q':
      return e.size() >= 5 ? 5 : 0;
    case 'M':
      return e.size() >= 9 ? 9 : 0;
    case 'Z':
    case 'E':
    case 'Y':
    case 'C': {
      for (std::size_t i = 1; i < e.size(); ++i)
        if (e[i] == 0) return i + 1;
      return 0;
    }
    default:
      return format::EntrySize(e);
  }
}

namespace {

// The view of the loop's current record.
inline RecordView ViewOf(Run& run) {
  RecordView v;
  const CurrentRecord& r = run.record;
  if (r.glossary_size != 0) {
    v.glossary = run.windows.data() + r.glossary_at;
    v.glossary_size = r.glossary_size;
  }
  if (r.functions_size != 0) {
    v.functions = run.windows.data() + r.functions_at;
    v.functions_size = r.functions_size;
  }
  if (r.operands_size != 0) {
    v.operands = run.windows.data() + r.operands_at;
    v.operands_size = r.operands_size;
  }
  return v;
}

}  // namespace

RecordView CurrentView(Run& run) { return ViewOf(run); }

RecordView SwapView(Run& run, const RecordView& view) {
  RunMemory& m = run.memory;
  RecordView old = m.view;
  m.view = view;
  return old;
}

format::Result<std::span<std::uint8_t>> EntryAt(Run& run, std::uint16_t ref) {
  const int offset = format::RefOffset(ref);
  if (offset < 0 || IsTempRef(ref) || IsOperandRef(ref)) return ErrorCode::kInvalidArgp;
  std::span<std::uint8_t> glossary;
  if (format::KindOf(ref) == format::RefKind::kLocal) {
    const RunMemory& m = run.memory;
    if (m.view.glossary == nullptr) return ErrorCode::kInvalidArgp;
    glossary = std::span(m.view.glossary, m.view.glossary_size);
  } else {
    if (run.glossary_size >= 2) {
      glossary = std::span(run.pool).subspan(static_cast<std::size_t>(run.glossary_at) + 2,
                                             static_cast<std::size_t>(GlossaryUsed(run)));
    }
  }
  if (static_cast<std::size_t>(offset) >= glossary.size()) return ErrorCode::kInvalidArgp;
  return glossary.subspan(static_cast<std::size_t>(offset));
}

Item ItemFromStored(const std::uint8_t* p) {
  Item i;
  i.type = p[0];
  switch (p[0]) {
    case 'N':
    case 'D':
    case 'M':
      std::memcpy(&i.num, p + 1, 8);  // little-endian host
      break;
    case 'L':
      i.logical = p[1] != 0;
      break;
    case 'B':
      i.len = p[1];
      i.text = p + 2;
      break;
    case 'Q':
      i.num = Word(p + 1);
      i.ref = Word(p + 3);
      break;
    default:
      break;
  }
  return i;
}

format::Result<std::uint16_t> StoreTemp(Run& run, const Item& item) {
  RunMemory& m = run.memory;
  int need = 0;
  switch (item.type) {
    case 'N':
    case 'D':
    case 'M':
      need = 9;
      break;
    case 'L':
      need = 2;
      break;
    case 'B':
      need = 2 + item.len;
      break;
    case 'Q':
      need = 5;
      break;
    case 'W':
      need = 3;
      break;
    default:
      need = 1;
      break;
  }
  if (m.temp_used + need > kTempPoolSize) return ErrorCode::kIrPoolOverflow;
  std::uint8_t* p = m.temp.data() + m.temp_used;
  p[0] = item.type;
  switch (item.type) {
    case 'N':
    case 'D':
    case 'M':
      std::memcpy(p + 1, &item.num, 8);
      break;
    case 'L':
      p[1] = item.logical ? 1 : 0;
      break;
    case 'B':
      p[1] = item.len;
      MoveText(p + 2, item.text, item.len);
      break;
    case 'Q':
      format::StoreU16(std::span<std::uint8_t, 2>(p + 1, 2), static_cast<std::uint16_t>(item.num));
      format::StoreU16(std::span<std::uint8_t, 2>(p + 3, 2), item.ref);
      break;
    case 'W':
      format::StoreU16(std::span<std::uint8_t, 2>(p + 1, 2), item.ref);
      break;
    default:
      break;
  }
  const auto ref = static_cast<std::uint16_t>(kTempRefBase + m.temp_used);
  m.temp_used += need;
  return ref;
}

Status ResolveItem(Run& run, std::uint16_t ref, Item& out) {
  RunMemory& m = run.memory;
  if (IsOperandRef(ref)) {
    if (ref - kOperandRefBase >= m.operand_used) return ErrorCode::kInvalidArgp;
    out = m.operand_items[static_cast<std::size_t>(ref - kOperandRefBase)];
    return Status();
  }
  if (IsTempRef(ref)) {
    const std::uint8_t* p = m.temp.data() + (ref - kTempRefBase);
    LoadStored(p, out);
    if (out.type == 'W') {
      out.ref = Word(p + 1);
      out.num = out.ref;
    }
    return Status();
  }
  auto entry = EntryAt(run, ref);
  if (!entry.ok()) return entry.status();
  std::span<std::uint8_t> e = *entry;
  switch (e[0]) {
    case 'N':
    case 'D':
    case 'L':
    case 'B':
      if (format::EntrySize(e) == 0) return ErrorCode::kInvalidGlossary;
      LoadStored(e.data(), out);
      return Status();
    case 'C': {
      const std::size_t size = RuntimeEntrySize(e);
      if (size == 0 || size - 2 > 254) return ErrorCode::kInvalidGlossary;
      out = Item::Text(e.data() + 1, static_cast<int>(size - 2));
      return Status();
    }
    case 'I': {
      if (e.size() < 3) return ErrorCode::kInvalidGlossary;
      if (format::KindOf(ref) == format::RefKind::kLocal) return ResolveLocalResult(run, ref, out);
      const std::uint16_t ptr = Word(e.data() + 1);
      if (ptr == 0) return ErrorCode::kIrUnallocated;
      return ErrorCode::kIrUndefined;
    }
    case 'T': {
      if (e.size() < 3) return ErrorCode::kInvalidGlossary;
      const std::uint16_t ptr = Word(e.data() + 1);
      if (ptr >= m.pool_used) return ErrorCode::kInvalidGlossary;
      LoadStored(m.pool.data() + ptr, out);
      return Status();
    }
    case 'R': {
      if (e.size() < 3) return ErrorCode::kInvalidGlossary;
      Status g = ResolveDepthGuard(m);
      if (!g.ok()) return g;
      ++m.resolve_depth;
      Status s = ResolveItem(run, Word(e.data() + 1), out);
      --m.resolve_depth;
      return s;
    }
    case 'V':
      if (e.size() < 8) return ErrorCode::kInvalidGlossary;
      if (format::KindOf(ref) != format::RefKind::kGlobal) return ErrorCode::kInvalidElementType;
      if (e[1] != 0) return FieldValue(run, ref, out);
      return ReadVariableAt(run, ref, e.data(), out);
    case 'A': {
      if (e.size() < 5) return ErrorCode::kInvalidGlossary;
      const std::uint16_t alias = Word(e.data() + 1);
      const std::uint16_t name = Word(e.data() + 3);
      if (alias == 0) return ReadVariable(run, name, out);
      return AliasFieldValue(run, ref, out);
    }
    case 'E': {
      auto t = ExpandText(run, e);
      if (!t.ok()) return t.status();
      return ResolveItem(run, *t, out);
    }
    case 'Y': {
      Status g = ResolveDepthGuard(m);
      if (!g.ok()) return g;
      ++m.resolve_depth;
      auto r = ExpandMacro(run, ref);
      Status s = r.ok() ? ResolveItem(run, *r, out) : r.status();
      --m.resolve_depth;
      return s;
    }
    case '-':
      out = Item{};
      return Status();
    case 'Z':
      return AliasFieldValue(run, ref, out);
    default:
      return ErrorCode::kInvalidElementType;
  }
}

namespace {

// Applies a binary operator; a text result leaves the scratch buffer for
// the temporaries at once.
Status BinaryResult(Run& run, std::uint8_t op, const Item& l, const Item& r, Item& result) {
  RunMemory& m = run.memory;
  Status s = ApplyBinary(op, l, r, m.settings, m.scratch, result);
  if (result.type == 'B' && result.text == m.scratch.data()) {
    auto ref = StoreTemp(run, result);
    if (!ref.ok()) return ref.status();
    result.text = m.temp.data() + (*ref - kTempRefBase) + 2;
  }
  return s;
}

}  // namespace

Status EvaluateElements(Run& run, std::span<const std::uint8_t> words, int count, Item& out,
                        std::uint16_t& single_ref) {
  single_ref = 0;
  if (count == 1) {
    const std::uint16_t ref = Word(words.data());
    if (ref < format::kLocalRefBase) return ErrorCode::kUnbalancedExpressionStack;
    single_ref = ref;
    return Status();
  }
  RunMemory& m = run.memory;
  const int base = m.eval_top;
  if (base + count > kEvalStackItems) return ErrorCode::kPstackOverflow;
  Item* stack = m.eval_stack.data() + base;
  // eval_top covers the live items only (invariant 4), and the slot being
  // resolved, which nested evaluations stay above.
  struct Restore {
    RunMemory& m;
    int base;
    ~Restore() { m.eval_top = base; }
  } restore{m, base};
  int top = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint16_t w = Word(words.data() + 2 * i);
    if (w >= format::kLocalRefBase) {
      if (top >= count) return ErrorCode::kUnbalancedExpressionStack;
      Item& item = stack[top];
      item.type = '-';
      m.eval_top = base + top + 1;
      Status s = ResolveQuick(run, w, item);
      if (!s.ok()) return s;
      ++top;
      continue;
    }
    bool unary = false;
    const auto op = static_cast<std::uint8_t>(w);
    if (!IsOperator(op, unary)) return codes::kBadOperator;
    Item result;
    if (unary) {
      if (top < 1) return ErrorCode::kUnbalancedExpressionStack;
      Status s = ApplyUnary(op, stack[top - 1], result);
      if (!s.ok()) return s;
      stack[top - 1] = result;
      continue;
    }
    if (top < 2) return ErrorCode::kUnbalancedExpressionStack;
    Status s = BinaryResult(run, op, stack[top - 2], stack[top - 1], result);
    if (!s.ok()) return s;
    --top;
    stack[top - 1] = result;
    m.eval_top = base + top;
  }
  if (top != 1) return ErrorCode::kUnbalancedExpressionStack;
  out = stack[0];
  return Status();
}

// Whether operand `i` of a verb is the place of a variable to store into,
// where a subscript names an array element target.
bool IsTargetOperand(std::uint16_t verb, int i) {
  switch (verb) {
    case 266:  // DECLARE
    case 85:   // PUBLIC
    case 83:   // PRIVATE
    case 89:   // RELEASE
      return true;
    case 223:  // assignment
      return i == 0;
    case 210:  // STORE
    case 1:    // ACCEPT
    case 58:   // INPUT
    case 219:  // WAIT
      return i >= 1;
    default:
      return false;
  }
}

namespace {

// Adds a computed operand value to the list.
Status AddOperandItem(Run& run, const Item& item, ValueList& values) {
  RunMemory& m = run.memory;
  std::uint16_t ref = 0;
  if (m.operand_used < kOperandItems) {
    m.operand_items[static_cast<std::size_t>(m.operand_used)] = item;
    ref = static_cast<std::uint16_t>(kOperandRefBase + m.operand_used++);
  } else {
    auto r = StoreTemp(run, item);
    if (!r.ok()) return r.status();
    ref = *r;
  }
  values.refs[static_cast<std::size_t>(values.count++)] = ref;
  return Status();
}

// Adds operand `i` of `view`, whose `elements` element words start at
// `words`, to the list (the empty operand contributes nothing).
Status EvaluateOperand(Run& run, const RecordView& view, const std::uint8_t* words, int elements,
                       int i, ValueList& values) {
  RunMemory& m = run.memory;
  Item item;
  std::uint16_t ref = 0;
  if (elements == 1) {
    // A single element stays a reference (EvaluateElements' own rule).
    ref = Word(words);
    if (ref < format::kLocalRefBase) return ErrorCode::kUnbalancedExpressionStack;
  } else {
    Status s = EvaluateElements(run, std::span(words, 2u * static_cast<std::size_t>(elements)),
                                elements, item, ref);
    if (!s.ok()) return s;
  }
  if (ref == 0) return AddOperandItem(run, item, values);
  auto entry = EntryAt(run, ref);
  if (!entry.ok()) return entry.status();
  const std::uint8_t type = (*entry)[0];
  if (type == '-') return Status();
  if (type == 'Y') {
    m.macro_target =
        IsTargetOperand(run.record.verb, i) && view.operands == CurrentView(run).operands;
    auto r = ExpandMacro(run, ref);
    m.macro_target = false;
    if (!r.ok()) return r.status();
    ref = *r;
    auto again = EntryAt(run, ref);
    if (again.ok() && (*again)[0] == '-') return Status();
  } else if (type == 'E') {
    auto r = ExpandText(run, *entry);
    if (!r.ok()) return r.status();
    ref = *r;
  }
  values.refs[static_cast<std::size_t>(values.count++)] = ref;
  return Status();
}

}  // namespace

Status EvaluateRecord(Run& run, const RecordView& view, ValueList& values) {
  RunMemory& m = run.memory;
  m.view = view;
  values.count = 0;
  Status s = ReadFunctionList(run);
  if (!s.ok()) return s;
  if (view.operands == nullptr || view.operands_size == 0) return Status();
  const std::uint8_t* p = view.operands;
  const std::uint32_t size = view.operands_size;
  const int count = p[0];
  if (count > kMaxOperands) return ErrorCode::kInvalidInstructionFormat;
  std::uint32_t at = 1;
  for (int i = 0; i < count; ++i) {
    if (at + 2 > size) return ErrorCode::kInvalidInstructionFormat;
    const int elements = p[at + 1];
    at += 2;
    if (elements == 0 || at + 2u * static_cast<std::uint32_t>(elements) > size)
      return ErrorCode::kInvalidInstructionFormat;
    s = EvaluateOperand(run, view, p + at, elements, i, values);
    if (!s.ok()) return s;
    at += 2u * static_cast<std::uint32_t>(elements);
  }
  return Status();
}

namespace {

// --- The compact form of the current record (operand_cache.h) ------------

// Decodes `count` element words into the record's element store; false
// when they do not fit or hold an operator the general path refuses.
bool CompileElements(const RecordView& v, CompactRecord& c, const std::uint8_t* words, int count,
                     CompactExpr& out) {
  if (c.element_count + count > kCompactElements) return false;
  out.first = c.element_count;
  out.count = static_cast<std::uint8_t>(count);
  for (int j = 0; j < count; ++j) {
    const std::uint16_t w = Word(words + 2 * j);
    CompactElement& e = c.elements[static_cast<std::size_t>(c.element_count + j)];
    e = CompactElement{};
    e.ref = w;
    if (w < format::kLocalRefBase) {
      bool unary = false;
      if (!IsOperator(static_cast<std::uint8_t>(w), unary)) return false;
      e.kind = CompactKind::kOperator;
      e.index = static_cast<std::uint8_t>(w);
      continue;
    }
    if (w >= format::kGlobalRefBit || v.glossary == nullptr) continue;  // resolved when met
    const std::uint32_t off = w - format::kLocalRefBase;
    // A number constant, as ResolveQuick takes it.
    if (off + 9 <= v.glossary_size && v.glossary[off] == 'N') {
      e.kind = CompactKind::kNumber;
      std::memcpy(&e.num, v.glossary + off + 1, 8);
      continue;
    }
    // A text constant, as ResolveQuick takes it (a "C" one is rewritten
    // when first read, so it is left to be resolved when met).
    if (off + 2 <= v.glossary_size && v.glossary[off] == 'B' &&
        off + 2 + v.glossary[off + 1] <= v.glossary_size) {
      e.kind = CompactKind::kText;
      e.text_at = static_cast<std::uint16_t>(off);
      continue;
    }
    // A result slot that a call of the list fills.
    if (off + 3 <= v.glossary_size && v.glossary[off] == 'I') {
      for (int k = 0; k < c.call_count; ++k) {
        if (c.calls[static_cast<std::size_t>(k)].slot == w) {
          e.kind = CompactKind::kResult;
          e.index = static_cast<std::uint8_t>(k);
          break;
        }
      }
    }
  }
  c.element_count = static_cast<std::uint8_t>(c.element_count + count);
  return true;
}

// Which verb of the current record the evaluator may do itself: only the
// shapes whose handler would take the values just as they stand (counts
// and kinds checked here), and only while that handler is the core's.
CompactVerb CompactVerbOf(const Run& run, const CompactRecord& c) {
  const std::uint16_t verb = run.record.verb;
  const Dispatch& d = *run.module->dispatch;
  if (verb >= d.main.size()) return CompactVerb::kNone;
  const VerbEntry& e = d.main[verb];
  if (e.kind != VerbKind::kHandler || e.handler == nullptr) return CompactVerb::kNone;
  auto value_operand = [](const CompactOperand& o) {
    return o.kind == OperandKind::kPass || o.kind == OperandKind::kExpression;
  };
  if (e.handler == AssignHandler()) {
    // A name of the glossary area as the target (a kPass entry is never
    // empty, a macro or a text).
    if (c.operand_count != 2 || c.operands[0].kind != OperandKind::kPass ||
        !value_operand(c.operands[1]))
      return CompactVerb::kNone;
    const std::uint16_t target = c.operands[0].ref;
    if (format::KindOf(target) != format::RefKind::kGlobal) return CompactVerb::kNone;
    const int off = format::RefOffset(target);
    if (off < 0 || off + 8 > GlossaryUsed(run) ||
        run.pool[static_cast<std::size_t>(run.glossary_at + 2 + off)] != 'V')
      return CompactVerb::kNone;
    return CompactVerb::kAssign;
  }
  if (e.handler == ConditionalHandler()) {
    if (c.operand_count != 1 || !value_operand(c.operands[0])) return CompactVerb::kNone;
    return CompactVerb::kConditional;
  }
  if (e.handler == JumpHandler()) {
    if (c.operand_count != 0 || c.call_count != 0) return CompactVerb::kNone;
    return CompactVerb::kJump;
  }
  return CompactVerb::kNone;
}

bool FitsNumeric(const CompactRecord& c, const CompactExpr& x);
bool PlainNumeric(const CompactRecord& c, const CompactExpr& x);

// Decodes the current record's lists. Whatever the general path would
// answer with a code (a list that does not hold what its counts say, more
// arguments than a built-in takes) leaves the record to the general path.
[[gnu::cold, gnu::noinline]] void BuildCompact(Run& run, CompactRecord& c) {
  c.state = CompactState::kGeneral;
  c.operand_count = c.call_count = c.element_count = 0;
  c.numeric_calls = false;
  const RecordView v = CurrentView(run);
  run.memory.view = v;  // the entries below are this record's
  std::array<std::array<std::uint32_t, kCompactArguments>, kCompactCalls> arg_at{};
  if (v.functions != nullptr && v.functions_size != 0) {
    const std::uint8_t* f = v.functions;
    const std::uint32_t size = v.functions_size;
    const int n = f[0];
    if (n > kCompactCalls) return;
    std::uint32_t at = 1;
    for (int i = 0; i < n; ++i) {
      if (at + 6 > size) return;
      CompactCall& cc = c.calls[static_cast<std::size_t>(i)];
      cc = CompactCall{};
      cc.code = Word(f + at);
      cc.result_type = f[at + 2];
      cc.slot = Word(f + at + 3);
      cc.at = at;
      const int k = f[at + 5];
      if (k > kCompactArguments) return;
      cc.argc = static_cast<std::uint8_t>(k);
      at += 6;
      for (int a = 0; a < k; ++a) {
        if (at + 2 > size) return;
        CompactExpr& x = cc.args[static_cast<std::size_t>(a)];
        x.type = f[at];
        x.count = f[at + 1];
        arg_at[static_cast<std::size_t>(i)][static_cast<std::size_t>(a)] = at + 2;
        at += 2u + 2u * f[at + 1];
        if (at > size) return;
      }
    }
    c.call_count = static_cast<std::uint8_t>(n);
    for (int i = 0; i < n; ++i) {
      CompactCall& cc = c.calls[static_cast<std::size_t>(i)];
      bool simple =
          cc.code != kIif && cc.code != kArrayValue && cc.code != kArrayTarget && cc.code != kVal;
      for (int a = 0; simple && a < cc.argc; ++a) {
        CompactExpr& x = cc.args[static_cast<std::size_t>(a)];
        const std::uint8_t* words =
            f + arg_at[static_cast<std::size_t>(i)][static_cast<std::size_t>(a)];
        if (TakesName(cc.code, a) || x.count == 0 ||
            (x.count == 1 && Word(words) < format::kLocalRefBase)) {
          simple = false;
          break;
        }
        const std::uint8_t type = x.type;
        if (!CompileElements(v, c, words, x.count, x)) simple = false;
        x.type = type;
        x.numeric = simple && FitsNumeric(c, x);
      }
      cc.simple = simple;
      cc.handler = FindFunction(cc.code);
      cc.numeric = NumericBuiltin::kNone;
    }
    // The numeric built-ins of plain numbers, the innermost found first: a
    // pass finds those whose arguments' calls were found before it.
    for (bool found = true; found;) {
      found = false;
      for (int i = 0; i < n; ++i) {
        CompactCall& cc = c.calls[static_cast<std::size_t>(i)];
        if (cc.numeric != NumericBuiltin::kNone || !cc.simple || cc.handler == nullptr ||
            !TypeSatisfies(cc.result_type, 'N'))
          continue;
        const NumericBuiltin b = NumericBuiltinOf(cc.handler);
        bool plain = b != NumericBuiltin::kNone && cc.argc == (b == NumericBuiltin::kMod ? 2 : 1);
        for (int a = 0; plain && a < cc.argc; ++a) {
          const CompactExpr& x = cc.args[static_cast<std::size_t>(a)];
          plain = TypeSatisfies(x.type, 'N') && PlainNumeric(c, x);
        }
        if (plain) {
          cc.numeric = b;
          found = true;
        }
      }
    }
    c.numeric_calls = n != 0;
    for (int i = 0; i < n; ++i)
      if (c.calls[static_cast<std::size_t>(i)].numeric == NumericBuiltin::kNone) c.numeric_calls = false;
  }
  if (v.operands != nullptr && v.operands_size != 0) {
    const std::uint8_t* p = v.operands;
    const std::uint32_t size = v.operands_size;
    const int count = p[0];
    if (count > kCompactOperands) return;
    std::uint32_t at = 1;
    for (int i = 0; i < count; ++i) {
      if (at + 2 > size) return;
      const int elements = p[at + 1];
      at += 2;
      if (elements == 0 || at + 2u * static_cast<std::uint32_t>(elements) > size) return;
      CompactOperand& o = c.operands[static_cast<std::size_t>(i)];
      o = CompactOperand{};
      o.at = at;
      o.elements = static_cast<std::uint8_t>(elements);
      if (elements == 1) {
        // Passed on as it stands when its entry is one that the general
        // path passes on: the types of entries in place never change so.
        const std::uint16_t ref = Word(p + at);
        if (ref >= format::kLocalRefBase) {
          auto entry = EntryAt(run, ref);
          if (entry.ok() && (*entry)[0] != '-' && (*entry)[0] != 'Y' && (*entry)[0] != 'E') {
            o.kind = OperandKind::kPass;
            o.ref = ref;
            o.result = format::KindOf(ref) == format::RefKind::kLocal && (*entry)[0] == 'I' &&
                       entry->size() >= 3;
            for (int k = 0; o.result && k < c.call_count; ++k) {
              if (c.calls[static_cast<std::size_t>(k)].slot == ref) {
                o.call = static_cast<std::uint8_t>(k);
                o.numeric_call =
                    c.calls[static_cast<std::size_t>(k)].numeric != NumericBuiltin::kNone;
                o.expr.numeric = o.numeric_call;  // (so one look finds either form)
                break;
              }
            }
          }
        }
      } else if (CompileElements(v, c, p + at, elements, o.expr)) {
        o.kind = OperandKind::kExpression;
        o.expr.numeric = FitsNumeric(c, o.expr);
      }
      at += 2u * static_cast<std::uint32_t>(elements);
    }
    c.operand_count = static_cast<std::uint8_t>(count);
  }
  c.state = CompactState::kFast;
  c.verb = CompactVerbOf(run, c);
}

// A reference element the way ResolveQuick finds it, noting where a
// name's number lay.
inline Status ResolveAndKeep(Run& run, const CompactElement& e, Item& item) {
  const RunMemory& m = run.memory;
  std::uint16_t found = kNoValue;
  Status s = ResolveQuick(run, e.ref, item, &found);
  if (found != kNoValue) {
    e.value_at = found;
    e.names_generation = m.names_generation;
  }
  return s;
}

// The result of call `index` of the compact record `c` (its slot `ref`),
// run now when it has not run yet: ResolveLocalResult without the search
// for the call and the check that `c` is the current record's form. The
// compact evaluator runs only on the current record, and every nested
// evaluation (a macro, TYPE()) puts the record's calls back before it
// returns; a call the record does not run from here (IIF) goes the
// general way.
Status RunNumericCall(Run& run, const CompactRecord& c, const CompactCall& cc, FunctionCall& f,
                      bool& done);

inline Status ResolveCompactResult(Run& run, const CompactRecord& c, std::uint8_t index,
                                   std::uint16_t ref, Item& out) {
  RunMemory& m = run.memory;
  if (index < m.call_count) {
    FunctionCall& f = m.calls[index];
    if (f.slot == ref && f.fast == index) {
      if (!f.kept && f.result == 0) {
        if (f.running) return ErrorCode::kIrUndefined;
        const CompactCall& cc = c.calls[index];
        f.running = true;
        bool done = false;
        Status s;
        if (cc.numeric != NumericBuiltin::kNone) s = RunNumericCall(run, c, cc, f, done);
        if (!done) s = RunCompactCall(run, c, cc, f);
        f.running = false;
        if (!s.ok()) return s;
      }
      if (f.kept) {
        out = f.value;
        return Status();
      }
      return ResolveItem(run, f.result, out);
    }
  }
  return ResolveLocalResult(run, ref, out);
}

[[gnu::always_inline]] inline Status ResolveElement(Run& run, const CompactRecord& c,
                                                    const CompactElement& e, Item& item) {
  switch (e.kind) {
    case CompactKind::kNumber:
      item.type = 'N';
      item.num = e.num;
      return Status();
    case CompactKind::kResult:
      return ResolveCompactResult(run, c, e.index, e.ref, item);
    case CompactKind::kText: {
      // BuildCompact checked that it lies in the record's local glossary.
      const std::uint8_t* g = run.memory.view.glossary + e.text_at;
      item.type = 'B';
      item.len = g[1];
      item.text = g + 2;
      return Status();
    }
    default:
      break;
  }
  // A name whose value was found since nothing changed what names read.
  const RunMemory& m = run.memory;
  if (e.names_generation == m.names_generation && e.value_at < m.pool_used) {
    const std::uint8_t* p = m.pool.data() + e.value_at;
    if (p[0] == 'N' || p[0] == 'D') {
      item.type = p[0];
      std::memcpy(&item.num, p + 1, 8);
      return Status();
    }
    if (p[0] == 'B') {
      item.type = 'B';
      item.len = p[1];
      item.text = p + 2;
      return Status();
    }
  }
  return ResolveAndKeep(run, e, item);
}

// The numeric form of an expression (CompactExpr::numeric) on plain
// numbers: kNumber or kLogical with the value, kFailed with a call's code
// in `s`, or kOther when an element read something other than a number (or
// a division met a zero divisor), which sends the expression the element
// way from its start. Nothing read before that point changes anything:
// constants and names are only read, and a call that ran keeps its result
// for the record, so it does not run again.
enum class NumericOutcome : std::uint8_t { kNumber, kLogical, kOther, kFailed };

// A numeric built-in (CompactCall::numeric) of the numeric form, worked out
// where it is read: its arguments are plain numbers and names, and it
// calls nothing, so when the expression goes the element way after all,
// the call running again there gives the same number or code.
NumericOutcome NumericBuiltinValue(Run& run, const CompactRecord& c, const CompactCall& cc,
                                   double& v, Status& s);

// One value element of the numeric form onto `v`: kNumber, or kOther /
// kFailed as RunNumeric answers them.
[[gnu::always_inline]] inline NumericOutcome NumericLeaf(Run& run, const CompactRecord& c,
                                                         const CompactElement& e, double& v,
                                                         Status& s) {
  const RunMemory& m = run.memory;
  switch (e.kind) {
    case CompactKind::kNumber:
      v = e.num;
      return NumericOutcome::kNumber;
    case CompactKind::kRef: {
      if (e.names_generation != m.names_generation || e.value_at >= m.pool_used) {
        // Found again the way ResolveQuick finds a plain name's number.
        const std::uint16_t at = NumberOfName(run, e.ref);
        if (at == kNoValue) return NumericOutcome::kOther;
        e.value_at = at;
        e.names_generation = m.names_generation;
      }
      const std::uint8_t* p = m.pool.data() + e.value_at;
      if (p[0] != 'N') return NumericOutcome::kOther;
      std::memcpy(&v, p + 1, 8);
      return NumericOutcome::kNumber;
    }
    case CompactKind::kResult: {
      const CompactCall& cc = c.calls[e.index];
      if (cc.numeric != NumericBuiltin::kNone) return NumericBuiltinValue(run, c, cc, v, s);
      Item item;
      s = ResolveCompactResult(run, c, e.index, e.ref, item);
      if (!s.ok()) return NumericOutcome::kFailed;
      if (item.type != 'N') return NumericOutcome::kOther;
      v = item.num;
      return NumericOutcome::kNumber;
    }
    case CompactKind::kText:
    case CompactKind::kOperator:
      break;
  }
  return NumericOutcome::kOther;
}

// A binary operator of the numeric form on `l` and `r`: kNumber with the
// result in `l`, kLogical for a comparison, kOther for a zero divisor (the
// division rule's setting decides it the element way).
[[gnu::always_inline]] inline NumericOutcome NumericOperator(std::uint8_t op, double& l, double r,
                                                             bool& logical) {
  switch (op) {
    case 0x80:
      l = l + r;
      return NumericOutcome::kNumber;
    case 0x81:
      l = l - r;
      return NumericOutcome::kNumber;
    case 0xA0:
      l = l * r;
      return NumericOutcome::kNumber;
    case 0xA1:
      if (r == 0) return NumericOutcome::kOther;
      l = l / r;
      return NumericOutcome::kNumber;
    default: {
      // A comparison, the last element.
      const int cmp = CompareNumbers(l, r);
      logical = op == 0x64   ? cmp == 0
                : op == 0x63 ? cmp != 0
                : op == 0x66 ? cmp < 0
                : op == 0x65 ? cmp > 0
                : op == 0x62 ? cmp <= 0
                             : cmp >= 0;
      return NumericOutcome::kLogical;
    }
  }
}

[[gnu::always_inline]] inline NumericOutcome RunNumeric(Run& run, const CompactRecord& c,
                                                        const CompactExpr& x, double& value,
                                                        bool& logical, Status& s) {
  const CompactElement* e = c.elements.data() + x.first;
  if (x.count == 1) return NumericLeaf(run, c, e[0], value, s);  // an argument, mostly
  if (x.count == 3) {
    // Two values and their operator (the numeric form has no other shape
    // of three elements): without the value stack.
    NumericOutcome r = NumericLeaf(run, c, e[0], value, s);
    if (r != NumericOutcome::kNumber) return r;
    double right = 0;
    r = NumericLeaf(run, c, e[1], right, s);
    if (r != NumericOutcome::kNumber) return r;
    return NumericOperator(e[2].index, value, right, logical);
  }
  std::array<double, kCompactElements> stack;
  int top = 0;
  const CompactElement* const end = e + x.count;
  for (; e != end; ++e) {
    if (e->kind != CompactKind::kOperator) {
      const NumericOutcome r =
          NumericLeaf(run, c, *e, stack[static_cast<std::size_t>(top++)], s);
      if (r != NumericOutcome::kNumber) return r;
      continue;
    }
    // BuildCompact let in only binary operators with two values under them.
    const double r = stack[static_cast<std::size_t>(top - 1)];
    --top;
    const NumericOutcome o =
        NumericOperator(e->index, stack[static_cast<std::size_t>(top - 1)], r, logical);
    if (o != NumericOutcome::kNumber) return o;
  }
  value = stack[0];
  return NumericOutcome::kNumber;
}

// RunNumeric into an item: true when it gave the value (or a call's code
// in `s`), false for the element way.
[[gnu::always_inline]] inline bool EvaluateNumeric(Run& run, const CompactRecord& c,
                                                   const CompactExpr& x, Item& out, Status& s) {
  double value = 0;
  bool logical = false;
  switch (RunNumeric(run, c, x, value, logical, s)) {
    case NumericOutcome::kNumber:
      out.type = 'N';
      out.num = value;
      s = Status();
      return true;
    case NumericOutcome::kLogical:
      out.type = 'L';
      out.logical = logical;
      s = Status();
      return true;
    case NumericOutcome::kFailed:
      return true;
    case NumericOutcome::kOther:
      break;
  }
  return false;
}

// A numeric built-in of the compact form (CompactCall::numeric) on plain
// numbers, worked out by NumericBuiltinValue and kept beside the call.
// `done` is false when an argument read something other than a number:
// RunCompactCall then runs the call (its arguments call nothing but such
// built-ins, so reading them again changes nothing).
Status RunNumericCall(Run& run, const CompactRecord& c, const CompactCall& cc, FunctionCall& f,
                      bool& done) {
  double v = 0;
  Status s;
  const NumericOutcome r = NumericBuiltinValue(run, c, cc, v, s);
  done = r != NumericOutcome::kOther;
  if (r != NumericOutcome::kNumber) return s;
  f.value = Item::Number(v);
  f.kept = true;
  return Status();
}

[[gnu::noinline]] NumericOutcome NumericBuiltinValue(Run& run, const CompactRecord& c,
                                                     const CompactCall& cc, double& v, Status& s) {
  const RunMemory& m = run.memory;
  const int k = cc.argc;
  // RunCompactCall's limits, in its order.
  if (m.argument_words + 1 + k > kArgumentStackWords || m.live_calls >= kMaxLiveCalls) {
    s = ErrorCode::kPstackOverflow;
    return NumericOutcome::kFailed;
  }
  std::array<double, 2> a{};
  for (int i = 0; i < k; ++i) {
    bool logical = false;
    // An argument that is not a plain number, or a built-in in it that
    // failed: the element way runs the handlers, which give that code.
    Status ignored;
    if (RunNumeric(run, c, cc.args[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(i)],
                   logical, ignored) != NumericOutcome::kNumber)
      return NumericOutcome::kOther;
  }
  switch (cc.numeric) {
    case NumericBuiltin::kAbs:
      v = AbsOf(a[0]);
      return NumericOutcome::kNumber;
    case NumericBuiltin::kInt:
      v = IntOf(a[0]);
      return NumericOutcome::kNumber;
    case NumericBuiltin::kMod:
      s = ModOf(a[0], a[1], m.settings.divide_error, v);
      return s.ok() ? NumericOutcome::kNumber : NumericOutcome::kFailed;
    case NumericBuiltin::kNone:
      break;
  }
  return NumericOutcome::kOther;
}

// Whether an element list fits the numeric form (see CompactExpr).
bool FitsNumeric(const CompactRecord& c, const CompactExpr& x) {
  int depth = 0;
  for (int i = 0; i < x.count; ++i) {
    const CompactElement& e = c.elements[static_cast<std::size_t>(x.first + i)];
    switch (e.kind) {
      case CompactKind::kNumber:
      case CompactKind::kResult:
        ++depth;
        continue;
      case CompactKind::kRef:
        // Only names note where their number lay.
        if (e.ref < 0x8100) return false;
        ++depth;
        continue;
      case CompactKind::kText:
        return false;
      case CompactKind::kOperator:
        break;
    }
    if (depth < 2) return false;
    --depth;
    switch (e.index) {
      case 0x80:
      case 0x81:
      case 0xA0:
      case 0xA1:
        continue;
      case 0x64:
      case 0x63:
      case 0x66:
      case 0x65:
      case 0x62:
      case 0x61:
        if (i != x.count - 1) return false;
        continue;
      default:
        return false;
    }
  }
  return depth == 1;
}

// An argument of a numeric built-in on plain numbers: the numeric form
// without a comparison, and without calls other than numeric built-ins
// already found to be of plain numbers themselves (MOD(INT(k / 26), 26)).
bool PlainNumeric(const CompactRecord& c, const CompactExpr& x) {
  if (!x.numeric || x.count == 0) return false;
  for (int i = 0; i < x.count; ++i) {
    const CompactElement& e = c.elements[static_cast<std::size_t>(x.first + i)];
    if (e.kind == CompactKind::kResult &&
        (e.index >= c.call_count || c.calls[e.index].numeric == NumericBuiltin::kNone))
      return false;
    if (e.kind == CompactKind::kOperator && e.index != 0x80 && e.index != 0x81 &&
        e.index != 0xA0 && e.index != 0xA1)
      return false;
  }
  return true;
}

// EvaluateElements over decoded elements: the same value stack, the same
// order, the same codes; two numbers meet +, -, * and the comparisons
// without the general operator table.
Status EvaluateCompactExpr(Run& run, const CompactRecord& c, const CompactExpr& x, Item& out,
                           bool numeric_tried = false) {
  if (x.numeric && !numeric_tried) {
    Status s;
    if (EvaluateNumeric(run, c, x, out, s)) return s;
  }
  RunMemory& m = run.memory;
  const int count = x.count;
  const int base = m.eval_top;
  if (base + count > kEvalStackItems) return ErrorCode::kPstackOverflow;
  Item* stack = m.eval_stack.data() + base;
  struct Restore {
    RunMemory& m;
    int base;
    ~Restore() { m.eval_top = base; }
  } restore{m, base};
  int top = 0;
  const CompactElement* e = c.elements.data() + x.first;
  for (int i = 0; i < count; ++i, ++e) {
    if (e->kind != CompactKind::kOperator) {
      Item& item = stack[top];
      // A constant or a name's number found since nothing changed what
      // names read runs nothing that looks at the stack; the other ways
      // may evaluate (a call's arguments) or pin the live items, so the
      // stack's top counts this item before them.
      if (e->kind == CompactKind::kNumber) {
        item.type = 'N';
        item.num = e->num;
        ++top;
        continue;
      }
      if (e->kind != CompactKind::kResult && e->names_generation == m.names_generation &&
          e->value_at < m.pool_used) {
        const std::uint8_t* p = m.pool.data() + e->value_at;
        if (p[0] == 'N' || p[0] == 'D') {
          item.type = p[0];
          std::memcpy(&item.num, p + 1, 8);
          ++top;
          continue;
        }
      }
      item.type = '-';
      m.eval_top = base + top + 1;
      Status s = ResolveElement(run, c, *e, item);
      if (!s.ok()) return s;
      ++top;
      continue;
    }
    const std::uint8_t op = e->index;
    if (op == 0x50 || op == 0xC0 || op == 0xC1) {
      if (top < 1) return ErrorCode::kUnbalancedExpressionStack;
      Item result;
      Status s = ApplyUnary(op, stack[top - 1], result);
      if (!s.ok()) return s;
      stack[top - 1] = result;
      continue;
    }
    if (top < 2) return ErrorCode::kUnbalancedExpressionStack;
    Item& l = stack[top - 2];
    const Item& r = stack[top - 1];
    // Two numbers: the result takes the left operand's place directly (a
    // number or logical item reads nothing but its type and value).
    if (l.type == 'N' && r.type == 'N') {
      bool done = true;
      switch (op) {
        case 0x80:
          l.num = l.num + r.num;
          break;
        case 0x81:
          l.num = l.num - r.num;
          break;
        case 0xA0:
          l.num = l.num * r.num;
          break;
        case 0x64:
        case 0x63:
        case 0x66:
        case 0x65:
        case 0x62:
        case 0x61: {
          const int cmp = CompareNumbers(l.num, r.num);
          const bool t = op == 0x64   ? cmp == 0
                         : op == 0x63 ? cmp != 0
                         : op == 0x66 ? cmp < 0
                         : op == 0x65 ? cmp > 0
                         : op == 0x62 ? cmp <= 0
                                      : cmp >= 0;
          l.type = 'L';
          l.logical = t;
          break;
        }
        default:
          done = false;
          break;
      }
      if (done) {
        --top;  // the stack's top is counted again before anything reads it
        continue;
      }
    }
    // Two texts joined by +: BinaryResult's text made in the temporaries
    // at once rather than in the scratch and then copied there.
    if (op == 0x80 && l.type == 'B' && r.type == 'B' && l.len + r.len < kMaxText) {
      const int total = l.len + r.len;
      if (m.temp_used + 2 + total > kTempPoolSize) return ErrorCode::kIrPoolOverflow;
      std::uint8_t* p = m.temp.data() + m.temp_used;
      p[0] = 'B';
      p[1] = static_cast<std::uint8_t>(total);
      MoveText(p + 2, l.text, l.len);
      MoveText(p + 2 + l.len, r.text, r.len);
      m.temp_used += 2 + total;
      l = Item::Text(p + 2, total);
      --top;
      m.eval_top = base + top;
      continue;
    }
    Item result;
    m.eval_top = base + top;
    Status s = BinaryResult(run, op, l, r, result);
    if (!s.ok()) return s;
    --top;
    stack[top - 1] = result;
    m.eval_top = base + top;
  }
  if (top != 1) return ErrorCode::kUnbalancedExpressionStack;
  out = stack[0];
  return Status();
}

// RunCall for a simple call of the compact form up to its handler: the
// same checks in the same order, with its arguments already decoded and
// its handler found; the result is in out.item.
[[gnu::always_inline]] inline Status RunCompactHandler(Run& run, const CompactRecord& c,
                                                       const CompactCall& cc, FunctionOut& out) {
  RunMemory& m = run.memory;
  const int k = cc.argc;
  if (m.argument_words + 1 + k > kArgumentStackWords) return ErrorCode::kPstackOverflow;
  if (m.live_calls >= kMaxLiveCalls) return ErrorCode::kPstackOverflow;
  m.argument_words += 1 + k;
  struct Release {
    RunMemory& m;
    int n;
    ~Release() { m.argument_words -= n; }
  } release{m, 1 + k};
  FunctionArgs& args = m.call_args[static_cast<std::size_t>(m.live_calls)];
  for (int i = k; i < args.count; ++i) {
    args.items[static_cast<std::size_t>(i)] = Item{};
    args.refs[static_cast<std::size_t>(i)] = 0;
  }
  args.count = k;
  m.live_args[static_cast<std::size_t>(m.live_calls++)] = {args.items.data(), k};
  struct Leave {
    RunMemory& m;
    ~Leave() { --m.live_calls; }
  } leave{m};
  for (int i = 0; i < k; ++i) {
    const CompactExpr& x = cc.args[static_cast<std::size_t>(i)];
    Item& item = args.items[static_cast<std::size_t>(i)];
    item = Item{};
    if (x.count == 1) {
      const CompactElement& e = c.elements[x.first];
      Status s = ResolveElement(run, c, e, item);
      if (!s.ok()) return s;
      if (!TypeSatisfies(x.type, item.type)) return ErrorCode::kWrongInputType;
      args.refs[static_cast<std::size_t>(i)] = e.ref;
    } else {
      args.refs[static_cast<std::size_t>(i)] = 0;
      Status s = EvaluateCompactExpr(run, c, x, item);
      if (!s.ok()) return s;
      if (!TypeSatisfies(x.type, item.type)) return ErrorCode::kWrongInputType;
    }
  }
  if (cc.handler == nullptr) return codes::kUnknownFunction;
  Status s = cc.handler(run, args, out);
  if (!s.ok()) return s;
  if (cc.result_type != 0 && !TypeSatisfies(cc.result_type, out.item.type))
    return ErrorCode::kWrongTypeForFunction;
  return Status();
}

// A call's result made to last for the record (`temp` stays 0): a number,
// date, memo or logical as it is; a text in the call's own room beside it,
// under StoreTemp's room and limit (or left where the handler wrote it
// when that is `out`'s room and `out` lasts as long as the result is
// read). Any other type goes into the temporaries (`temp` its reference).
[[gnu::always_inline]] inline Status KeepCallResult(Run& run, const CompactRecord& c,
                                                    const CompactCall& cc, const FunctionOut& out,
                                                    bool out_lasts, Item& value,
                                                    std::uint16_t& temp) {
  RunMemory& m = run.memory;
  const Item& result = out.item;
  temp = 0;
  switch (result.type) {
    case 'N':
    case 'D':
    case 'M':
    case 'L':
      value = result;
      return Status();
    case 'B': {
      const int need = 2 + result.len;
      if (m.temp_used + need > kTempPoolSize) return ErrorCode::kIrPoolOverflow;
      m.temp_used += need;
      value = result;
      if (!out_lasts || result.text != out.text.data()) {
        TextScratch& keep = m.call_texts[static_cast<std::size_t>(&cc - c.calls.data())];
        MoveText(keep.data(), result.text, result.len);
        value.text = keep.data();
      }
      return Status();
    }
    default:
      break;
  }
  auto ref = StoreTemp(run, result);
  if (!ref.ok()) return ref.status();
  temp = *ref;
  return Status();
}

// RunCall for a simple call of the compact form: RunCompactHandler, and
// the result kept beside the call for the record.
Status RunCompactCall(Run& run, const CompactRecord& c, const CompactCall& cc, FunctionCall& call) {
  FunctionOut out;
  Status s = RunCompactHandler(run, c, cc, out);
  if (!s.ok()) return s;
  std::uint16_t temp = 0;
  s = KeepCallResult(run, c, cc, out, false, call.value, temp);
  if (!s.ok()) return s;
  if (temp != 0) {
    call.result = temp;
  } else {
    call.kept = true;
  }
  return Status();
}

// The value of `x = F(...)` when F is the record's only call: RunCompactCall
// and the reading of its slot in one, the result given straight to the
// assignment (nothing else of the record reads it). A text result is
// taken where the handler left it when that is `out`'s own room, which
// nothing moves; anywhere else (an argument's text in the pool, which the
// store may move) it is kept beside the call first, as RunCompactCall does.
[[gnu::noinline]] Status RunOnlyCall(Run& run, const CompactRecord& c, FunctionOut& out,
                                     Item& item) {
  const CompactCall& cc = c.calls[0];
  Status s = RunCompactHandler(run, c, cc, out);
  if (!s.ok()) return s;
  std::uint16_t temp = 0;
  s = KeepCallResult(run, c, cc, out, true, item, temp);
  if (!s.ok() || temp == 0) return s;
  return ResolveItem(run, temp, item);
}

// The record's calls, none computed yet.
inline void StartCompactCalls(RunMemory& m, const CompactRecord& c) {
  for (int i = 0; i < c.call_count; ++i) {
    const CompactCall& cc = c.calls[static_cast<std::size_t>(i)];
    FunctionCall& f = m.calls[static_cast<std::size_t>(i)];
    f.slot = cc.slot;
    f.at = cc.at;
    f.result = 0;
    f.running = false;
    f.kept = false;
    f.fast = cc.simple ? i : -1;
  }
  m.call_count = c.call_count;
}

Status EvaluateCompact(Run& run, const CompactRecord& c, const RecordView& view,
                       ValueList& values) {
  RunMemory& m = run.memory;
  m.view = view;
  values.count = 0;
  StartCompactCalls(m, c);
  for (int i = 0; i < c.operand_count; ++i) {
    const CompactOperand& o = c.operands[static_cast<std::size_t>(i)];
    Status s;
    switch (o.kind) {
      case OperandKind::kPass:
        values.refs[static_cast<std::size_t>(values.count++)] = o.ref;
        continue;
      case OperandKind::kExpression: {
        Item item;
        s = EvaluateCompactExpr(run, c, o.expr, item);
        if (s.ok()) s = AddOperandItem(run, item, values);
        break;
      }
      case OperandKind::kGeneral:
        s = EvaluateOperand(run, m.view, m.view.operands + o.at, o.elements, i, values);
        break;
    }
    if (!s.ok()) return s;
  }
  return Status();
}

// The store of a compact assignment into its target. The walk to the
// target's value is left out while nothing changed where names keep their
// values (what moves or re-points one bumps the generation).
[[gnu::always_inline]] inline Status StoreAssigned(Run& run, const CompactOperand& target,
                                                   const Item& item) {
  RunMemory& m = run.memory;
  if (target.store_generation == m.names_generation && StoreAtValue(run, target.store_at, item))
    return Status();
  const std::uint16_t at = InPlaceValueAt(run, target.ref);
  if (StoreAtValue(run, at, item)) {
    target.store_at = at;
    target.store_generation = m.names_generation;
    return Status();
  }
  return Assign(run, target.ref, item);
}

// The verb of a compact record done directly: what EvaluateCompact, the
// loop's check of a pending parameter list and the core's handler (the
// assignment, the conditional or the jump) would do one after the other.
// An operand that is passed on as it stands is read only where that
// handler reads it, after the check, as a lazy call behind it must be.
// A computed value goes to the handler's work directly rather than
// through the operand items (the handlers copy it before the pool moves).
// A result slot is read as ResolveItem reads one of the local glossary.
//
// `pure` comes back true when the record took one of the short ways and
// started no call: it then read and wrote memory variables only (no
// function ran, nothing of the host, the keyboard or the tables was
// touched), which the glue before the next record counts on.
[[gnu::always_inline]] inline Status ExecuteCompact(Run& run, const CompactRecord& c,
                                                   const RecordView& view, bool& pure) {
  RunMemory& m = run.memory;
  // A jump, or a record whose value has the numeric form: worked out on
  // plain numbers and stored where the target's number lay, or the jump
  // decided, without the operand bookkeeping below (which nothing reads
  // when no call runs; the calls, when there are any, are started once,
  // here). Anything else goes the whole way, which reads the same
  // constants and names again and finds the calls that ran done.
  bool numeric_tried = false;
  bool started = false;
  if (run.pending_parameters < 0) {
    if (c.verb == CompactVerb::kJump) {
      run.values.count = 0;
      m.call_count = 0;
      SetJump(run, run.record.label);
      pure = true;
      return Status();
    }
    const CompactOperand& o = c.operands[c.verb == CompactVerb::kAssign ? 1 : 0];
    // (A value that is one numeric built-in's result is of the numeric form
    // too: its expr.numeric says so as well.)
    if (o.expr.numeric && (o.kind == OperandKind::kExpression || o.numeric_call)) {
      const bool numeric_call = o.kind == OperandKind::kPass;
      run.values.count = 0;
      if (c.call_count != 0 && !c.numeric_calls) {
        m.view = view;
        StartCompactCalls(m, c);
        started = true;
      } else {
        // (Numeric built-ins are worked out where they are read.)
        m.call_count = 0;
      }
      double number = 0;
      bool logical = false;
      Status s;
      const NumericOutcome r = numeric_call
                                   ? NumericBuiltinValue(run, c, c.calls[o.call], number, s)
                                   : RunNumeric(run, c, o.expr, number, logical, s);
      numeric_tried = true;
      if (r == NumericOutcome::kFailed) return s;
      if (r == NumericOutcome::kNumber && c.verb == CompactVerb::kAssign) {
        const CompactOperand& target = c.operands[0];
        if (target.store_generation == m.names_generation && target.store_at < m.pool_used) {
          std::uint8_t* p = m.pool.data() + target.store_at;
          if (p[0] == 'N' || p[0] == 'D') {
            p[0] = 'N';
            std::memcpy(p + 1, &number, 8);
            pure = !started;
            return Status();
          }
        }
        m.view = view;
        return StoreAssigned(run, target, Item::Number(number));
      }
      if (r == NumericOutcome::kLogical && c.verb == CompactVerb::kAssign) {
        m.view = view;
        return StoreAssigned(run, c.operands[0], Item::Logical(logical));
      }
      if (r == NumericOutcome::kLogical && c.verb == CompactVerb::kConditional) {
        if (!logical) SetJump(run, run.record.label);
        pure = !started;
        return Status();
      }
    }
  }
  m.view = view;
  run.values.count = 0;
  if (c.verb == CompactVerb::kAssign && c.call_count == 1 && !started &&
      run.pending_parameters < 0) {
    const CompactOperand& v = c.operands[1];
    if (v.kind == OperandKind::kPass && v.result && v.call == 0 && c.calls[0].simple) {
      FunctionOut out;
      Item item;
      Status s = RunOnlyCall(run, c, out, item);
      if (!s.ok()) return s;
      return StoreAssigned(run, c.operands[0], item);
    }
  }
  if (!started) StartCompactCalls(m, c);
  const CompactOperand* value = nullptr;
  if (c.verb == CompactVerb::kAssign) value = &c.operands[1];
  if (c.verb == CompactVerb::kConditional) value = &c.operands[0];
  Item item;
  if (value != nullptr && value->kind == OperandKind::kExpression) {
    Status s = EvaluateCompactExpr(run, c, value->expr, item, numeric_tried);
    if (!s.ok()) return s;
  }
  if (run.pending_parameters >= 0) {
    run.hold_off = false;
    return ErrorCode::kParametersPending;
  }
  switch (c.verb) {
    case CompactVerb::kAssign:
      if (value->kind == OperandKind::kPass) {
        Status s = !value->result ? ResolveItem(run, value->ref, item)
                   : value->call != kNoCompactCall
                       ? ResolveCompactResult(run, c, value->call, value->ref, item)
                       : ResolveLocalResult(run, value->ref, item);
        if (!s.ok()) return s;
      }
      return StoreAssigned(run, c.operands[0], item);
    case CompactVerb::kConditional:
      if (value->kind == OperandKind::kPass && value->result) {
        Status s = value->call != kNoCompactCall
                       ? ResolveCompactResult(run, c, value->call, value->ref, item)
                       : ResolveLocalResult(run, value->ref, item);
        if (!s.ok()) return s;
      } else if (value->kind == OperandKind::kPass) {
        auto v = Resolve(run, value->ref);
        if (!v.ok()) return v.status();
        if (v->type != 'L' || v->data.empty()) return ErrorCode::kWrongOperands;
        if (v->data[0] == 0) SetJump(run, run.record.label);
        return Status();
      }
      if (item.type != 'L') return ErrorCode::kWrongOperands;
      if (!item.logical) SetJump(run, run.record.label);
      return Status();
    case CompactVerb::kJump:
      SetJump(run, run.record.label);
      return Status();
    case CompactVerb::kNone:
      break;
  }
  return Status();
}

// The compact form of the current record's decoded head, built at its
// first evaluation together with the view of its sections (which stays
// the record's while the head does).
inline void PrepareCompact(Run& run, DecodedRecord& d) {
  if (d.compact.state != CompactState::kUnknown) return;
  BuildCompact(run, d.compact);
  d.view = ViewOf(run);
}

// The work of ExecuteCompactHook for a record it does itself, apart from
// the checks, so that the records it leaves to the handlers pay for none
// of its registers; the plain records after it run here too, without the
// loop's round trip (see plain_step.h).
[[gnu::noinline]] bool RunCompactRecords(Run& run, const DecodedRecord* d, Status& out) {
  bool pure = false;
  out = ExecuteCompact(run, d->compact, d->view, pure);
  if (!out.ok()) return true;
  PlainRun plain(run);
  if (!plain.allowed()) return true;
  pure = false;  // (the glue looks at everything after the first record)
  for (;;) {
    bool look_skipped = false;
    d = plain.Next(run, pure, look_skipped);
    if (d == nullptr || d->compact.state != CompactState::kFast ||
        d->compact.verb == CompactVerb::kNone)
      return true;
    EnterPlainRecord(run, *d, look_skipped);
    // (A pure record took no temporaries: those are as released before it.)
    if (!pure) ReleaseTemporaries(run);
    pure = false;
    out = ExecuteCompact(run, d->compact, d->view, pure);
    if (!out.ok()) return true;
  }
}

bool ExecuteCompactHook(Run& run, Status& out) {
  const std::uint16_t slot = run.record.slot;
  if (slot == kNoDecodedSlot) return false;
  DecodedRecord& d = run.decoded[slot];
  PrepareCompact(run, d);
  if (d.compact.state != CompactState::kFast || d.compact.verb == CompactVerb::kNone) return false;
  return RunCompactRecords(run, &d, out);
}

Status EvaluateOperandsHook(Run& run, ValueList& values) {
  const std::uint16_t slot = run.record.slot;
  if (slot != kNoDecodedSlot) {
    DecodedRecord& d = run.decoded[slot];
    PrepareCompact(run, d);
    if (d.compact.state == CompactState::kFast)
      return EvaluateCompact(run, d.compact, d.view, values);
  }
  return EvaluateRecord(run, CurrentView(run), values);
}

}  // namespace

format::Result<Value> ItemToValue(Run& run, const Item& item) {
  switch (item.type) {
    case '-':
      return Value{'-', {}};
    case 'B':
      return Value{'B', std::span<const std::uint8_t>(item.text, item.len)};
    default: {
      auto ref = StoreTemp(run, item);
      if (!ref.ok()) return ref.status();
      const std::uint8_t* p = run.memory.temp.data() + (*ref - kTempRefBase);
      const std::size_t size = item.type == 'L'   ? 1
                               : item.type == 'Q' ? 4
                               : item.type == 'W' ? 2
                                                  : 8;
      return Value{item.type, std::span<const std::uint8_t>(p + 1, size)};
    }
  }
}

void SetFieldResolvers(FieldResolver field, FieldResolver alias_field) {
  Resolvers() = {field, alias_field};
}

Status FieldValue(Run& run, std::uint16_t ref, Item& out) {
  if (Resolvers().field == nullptr) return ErrorCode::kNotYetImplemented;
  return Resolvers().field(run, ref, out);
}

Status AliasFieldValue(Run& run, std::uint16_t ref, Item& out) {
  if (Resolvers().alias_field == nullptr) return ErrorCode::kNotYetImplemented;
  return Resolvers().alias_field(run, ref, out);
}

void RegisterFunction(std::uint16_t code, FunctionHandler handler) {
  FunctionTable& t = Functions();
  (code >> 8 == 0 ? t.page0 : t.page1)[code & 0xFF] = handler;
}

Status CallFunction(Run& run, std::uint16_t code, const FunctionArgs& args, FunctionOut& out) {
  const FunctionHandler h = FindFunction(code);
  if (h == nullptr) return codes::kUnknownFunction;
  return h(run, args, out);
}

void InstallValueLayer(Dispatch& d) {
  d.hooks.evaluate_operands = EvaluateOperandsHook;
  d.hooks.execute_compact = ExecuteCompactHook;
  d.hooks.resolve = ResolveHook;
  d.hooks.release_temporaries = ReleaseTemporaries;
  d.hooks.release_depth = ReleaseDepth;
  d.hooks.pass_parameter = PassParameter;
  d.hooks.drop_parameters = DropParameters;
  RegisterVariableVerbs(d);
  RegisterMemoryFileVerbs(d);
  RegisterCoreFunctions();
  RegisterUserFunctions();
}

}  // namespace runtime
