// Everything the compiler prints: the console (the standard output of a
// command-line run, or a test's string) and the listing file. Both are
// buffered; the listing is a DOS text file, so its line feeds are written as
// CR LF. A failed write to the listing is not detected.
#ifndef COMPILER_OUTPUT_H_
#define COMPILER_OUTPUT_H_

#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"

namespace compiler {

class Output {
 public:
  using Sink = std::function<void(std::string_view)>;

  Output(platform::Dos& dos, Sink console);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Console(std::string_view text);
  void ConsoleF(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Listing writes do nothing while no listing file is open.
  void Listing(std::string_view text);
  void ListingF(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The same text on the console and in the listing.
  void BothF(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Creates (replacing) the listing file; false when it cannot be created.
  bool OpenListing(std::string_view path);
  void CloseListing();
  bool listing_open() const { return listing_handle_ >= 0; }

  void Flush();
  std::string& console_buffer() { return console_; }

 private:
  void FlushListing();
  void Format(std::string& into, const char* format, va_list args);

  platform::Dos& dos_;
  Sink sink_;
  std::string console_;
  std::string listing_;
  int listing_handle_ = -1;
};

}  // namespace compiler

#endif  // COMPILER_OUTPUT_H_
