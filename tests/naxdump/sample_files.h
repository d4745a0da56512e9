// Hand-built compiled and pass-1 files for the dump tool's golden tests:
// together they hold every header form, every section kind, every element
// type, every record operator and every label-word use.
#ifndef TESTS_NAXDUMP_SAMPLE_FILES_H_
#define TESTS_NAXDUMP_SAMPLE_FILES_H_

#include <cstdint>
#include <vector>

namespace tests {

// A 32-byte-header program with procedures, control structures, functions
// and aliases (TEXTC constants, as pass 2 writes them).
std::vector<std::uint8_t> FullProgram();
// The release 1.1 form: 16-byte header, OCHAR constants, dynamic index
// buffers with a free-glossary minimum of 1000.
std::vector<std::uint8_t> Rel11Program();
// A pass-1 temp file: pass-1 label words, an error record, OCHAR constants.
std::vector<std::uint8_t> Pass1File();

}  // namespace tests

#endif  // TESTS_NAXDUMP_SAMPLE_FILES_H_
