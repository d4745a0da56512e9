/*
 * Gathers compiler text in two memory buffers and passes it on in large pieces, the console text
 * to a callback and the listing text to a DOS file handle. The printf-style calls share one
 * formatter and then obey the same size limit as the plain ones. A caller that needs console text
 * delivered at once must call Flush; closing the listing, opening another or destroying the object
 * writes out what is left.
 */
#include "compiler/output.h"

#include <cstdio>
#include <span>

namespace compiler {
namespace {

constexpr std::size_t kFlushAt = 1 << 16;

}  // namespace

Output::Output(platform::Dos& dos, Sink console) : dos_(dos), sink_(std::move(console)) {
  console_.reserve(kFlushAt * 2);
}

Output::~Output() {
  Flush();
  CloseListing();
}

void Output::Format(std::string& into, const char* format, va_list args) {
  char buf[512];
  va_list copy;
  // The first vsnprintf uses up its argument list, so it gets a copy and args stays fit for the
  // second pass.
  va_copy(copy, args);
  const int n = std::vsnprintf(buf, sizeof buf, format, copy);
  va_end(copy);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof buf) {
    into.append(buf, static_cast<std::size_t>(n));
    return;
  }
  // The extra byte takes vsnprintf's closing zero: 600 characters need 601 bytes, and the resize
  // drops the zero again.
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, args);
  big.resize(static_cast<std::size_t>(n));
  into += big;
}

void Output::Console(std::string_view text) {
  console_.append(text);
  if (console_.size() >= kFlushAt) Flush();
}

void Output::ConsoleF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Format(console_, format, args);
  va_end(args);
  if (console_.size() >= kFlushAt) Flush();
}

void Output::Listing(std::string_view text) {
  if (listing_handle_ < 0) return;
  for (char c : text) {
    if (c == '\n') listing_ += '\r';
    listing_ += c;
  }
  if (listing_.size() >= kFlushAt) FlushListing();
}

void Output::ListingF(const char* format, ...) {
  if (listing_handle_ < 0) return;
  std::string text;
  va_list args;
  va_start(args, format);
  Format(text, format, args);
  va_end(args);
  Listing(text);
}

void Output::BothF(const char* format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  Format(text, format, args);
  va_end(args);
  Console(text);
  Listing(text);
}

bool Output::OpenListing(std::string_view path) {
  CloseListing();
  (void)dos_.Delete(path);
  auto created = dos_.Create(path);
  if (!created.ok()) return false;
  listing_handle_ = *created;
  return true;
}

void Output::FlushListing() {
  if (listing_handle_ >= 0 && !listing_.empty()) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(listing_.data());
    (void)dos_.Write(listing_handle_, std::span<const std::uint8_t>(p, listing_.size()));
  }
  listing_.clear();
}

void Output::CloseListing() {
  if (listing_handle_ < 0) return;
  FlushListing();
  (void)dos_.Close(listing_handle_);
  listing_handle_ = -1;
}

void Output::Flush() {
  // Without a sink the text is simply dropped.
  if (!console_.empty() && sink_) sink_(console_);
  console_.clear();
}

}  // namespace compiler
