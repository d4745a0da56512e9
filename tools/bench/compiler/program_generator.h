// Generates a realistic program of a given number of lines: a main part
// and procedures, with assignments, output, @ SAY/GET, table commands,
// function calls, comments, continuation lines and IF, DO WHILE and DO
// CASE structures, kept inside the compiler's fixed limits (3000 labels,
// 199 procedures, the global glossary).
#ifndef TOOLS_BENCH_COMPILER_PROGRAM_GENERATOR_H_
#define TOOLS_BENCH_COMPILER_PROGRAM_GENERATOR_H_

#include <string>

namespace bench {

std::string GenerateProgram(int lines);

}  // namespace bench

#endif  // TOOLS_BENCH_COMPILER_PROGRAM_GENERATOR_H_
