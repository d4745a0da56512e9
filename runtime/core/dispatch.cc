/*
 * Builds and queries the table that maps verb codes to handlers. InitDispatch stamps the listed
 * codes with their kinds, and RegisterVerb then turns waiting entries into real handlers. The
 * result of FindVerb, null included, can go to UnhandledCode, which tells whether there is a
 * handler to run or which error to answer with. InitDispatch clears everything, the hooks and the
 * step limit too, so it must run before any registration.
 */
#include "runtime/core/dispatch.h"

#include <cassert>
#include <utility>

#include "runtime/core/evaluator.h"

namespace runtime {
namespace {

using Range = std::pair<int, int>;

// Verbs the runtime has handlers for (in this layer or a later one).
constexpr Range kHandled[] = {
    {1, 1},     {3, 4},     {6, 6},     {9, 10},    {12, 29},   {35, 36},   {43, 45},   {47, 49},
    {51, 51},   {53, 53},   {55, 55},   {57, 58},   {68, 68},   {70, 70},   {78, 80},   {82, 87},
    {89, 91},   {93, 93},   {95, 97},   {99, 99},   {101, 102}, {129, 131}, {135, 140}, {142, 142},
    {144, 147}, {151, 153}, {156, 159}, {164, 167}, {171, 171}, {173, 179}, {181, 181}, {183, 184},
    {187, 187}, {208, 208}, {210, 211}, {215, 216}, {218, 229}, {240, 247}, {255, 255}, {257, 276},
};
// Entries that are not implemented: 1077.
constexpr Range kNotImplemented[] = {
    {2, 2},     {5, 5},     {7, 8},     {11, 11},   {30, 34},   {37, 42},   {46, 46},   {50, 50},
    {54, 54},   {56, 56},   {59, 59},   {61, 67},   {69, 69},   {71, 77},   {81, 81},   {88, 88},
    {92, 92},   {94, 94},   {98, 98},   {100, 100}, {128, 128}, {132, 134}, {141, 141}, {148, 150},
    {160, 163}, {168, 170}, {180, 180}, {182, 182}, {185, 186}, {209, 209}, {212, 213},
};
// Entries marked "not yet": 1998.
constexpr Range kNotYet[] = {{60, 60}, {143, 143}, {154, 155}, {172, 172}, {214, 214}, {217, 217}};

// Gives null for 256 and for codes beyond 276; 257 maps to second[0] and 276 to second[19].
VerbEntry* Slot(Dispatch& d, int code) {
  if (code >= 0 && code < 256) return &d.main[static_cast<std::size_t>(code)];
  if (code >= 257 && code <= 276) return &d.second[static_cast<std::size_t>(code - 257)];
  return nullptr;
}

// Uses the result of Slot unchecked, so a range must not include 256 or go past 276.
template <std::size_t N>
void Mark(Dispatch& d, const Range (&ranges)[N], VerbKind kind) {
  for (const auto& [lo, hi] : ranges) {
    for (int c = lo; c <= hi; ++c) Slot(d, c)->kind = kind;
  }
}

}  // namespace

void InitDispatch(Dispatch& d) {
  d = Dispatch{};
  Mark(d, kHandled, VerbKind::kAwaiting);
  Mark(d, kNotImplemented, VerbKind::kNotImplemented);
  Mark(d, kNotYet, VerbKind::kNotYet);
  // Codes that no verb uses: 0 (a failed statement), 256 and the gaps.
  SetCoreHooks(d.hooks);
}

void RegisterVerb(Dispatch& d, std::uint16_t code, VerbHandler handler) {
  VerbEntry* e = Slot(d, code);
  // An entry that already has a handler passes too, so a second registration replaces the first.
  assert(e != nullptr && (e->kind == VerbKind::kAwaiting || e->kind == VerbKind::kHandler));
  e->kind = VerbKind::kHandler;
  e->handler = handler;
}

const VerbEntry* FindVerb(const Dispatch& d, std::uint16_t code) {
  if (code < 256) return &d.main[code];
  // The second range is looked up by the low byte.
  const int low = code & 0xFF;
  // 257 is 0x101, so its low byte 1 gives second[0]; 276 is 0x114 and gives second[19]. 256 has
  // low byte 0 and finds nothing.
  if (low >= 1 && low <= 20) return &d.second[static_cast<std::size_t>(low - 1)];
  return nullptr;
}

format::ErrorCode UnhandledCode(const VerbEntry* e) {
  if (e == nullptr) return format::ErrorCode::kNoSuchVerb;
  switch (e->kind) {
    case VerbKind::kNoVerb:
      return format::ErrorCode::kNoSuchVerb;
    case VerbKind::kNotImplemented:
    case VerbKind::kAwaiting:
      return format::ErrorCode::kUnimplementedVerb;
    case VerbKind::kNotYet:
      return format::ErrorCode::kNotYetImplemented;
    case VerbKind::kHandler:
      // A null handler counts as unimplemented, so kOk means that the entry can be called.
      return e->handler == nullptr ? format::ErrorCode::kUnimplementedVerb : format::ErrorCode::kOk;
  }
  return format::ErrorCode::kNoSuchVerb;
}

}  // namespace runtime
