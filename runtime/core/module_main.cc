// The module image: the one header, the shared tables and the verb dispatch
// of every line, the three entries, and the stand-alone start. This file is
// linked only into the shared object `naloom`; everything else of the core
// is a library that tests link directly.
#include <unistd.h>

#include <cstdlib>

#include "runtime/core/dispatch.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/lifecycle.h"
#include "runtime/core/naloom.h"
#include "runtime/core/shared_tables.h"
#ifdef NALOOM_MODULE_LAYER
#include "runtime/module/module.h"
#endif

namespace {

runtime::SharedTables g_shared;
runtime::Dispatch g_dispatch;
NaloomHeader g_header;
runtime::Module g_module;

int32_t Initialise(uint32_t paragraphs, uint32_t* resident) {
  // The dispatch is built before the first initialise only; a refused
  // second call changes nothing. Each layer of the runtime adds its verbs
  // (RegisterVerb) and hooks (Dispatch::hooks) here, after the core's.
  if (!g_shared.initialised) {
    runtime::InitDispatch(g_dispatch);
    runtime::RegisterCoreVerbs(g_dispatch);
#ifdef NALOOM_MODULE_LAYER
    runtime::InstallModule(g_dispatch);
#endif
  }
  return runtime::InitialiseModule(g_module, paragraphs, resident);
}

void RunEntry(uint8_t mode, const uint8_t* tail, uint16_t tail_length, void* data_area,
              uint32_t data_area_size) {
  const std::string_view text(reinterpret_cast<const char*>(tail),
                              tail == nullptr ? 0 : tail_length);
  runtime::RunProgram(g_module, mode, text, data_area, data_area_size);
}

int32_t ResumeEntry(void* data_area) { return runtime::ResumeProgram(data_area); }

struct ModuleSetup {
  ModuleSetup() {
    g_header.initialise = Initialise;
    g_header.run = RunEntry;
    g_header.resume = ResumeEntry;
    g_header.data_paragraphs = static_cast<uint16_t>(runtime::RunAreaSize() / 16);
    g_header.reserved_200 = 200;
    g_header.mark[0] = 'O';
    g_header.mark[1] = 'M';
    g_header.version = NALOOM_VERSION_WORD;
    g_module.header = &g_header;
    g_module.shared = &g_shared;
    g_module.dispatch = &g_dispatch;
  }
};
ModuleSetup g_setup;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) NaloomHeader* naloom_module(void) { return &g_header; }

// Started as a program of its own, the module file prints its stand-alone
// text and ends with exit code 1. The entry point of the shared object is
// jumped to by the dynamic loader with no return address, so it realigns
// its stack and never returns.
#ifdef NALOOM_INTERPRETER
__attribute__((used, section(".interp"))) const char naloom_interp[] = NALOOM_INTERPRETER;
#endif

__attribute__((visibility("default"), noreturn, force_align_arg_pointer)) void naloom_standalone(
    void) {
  const std::string_view text = runtime::kStandAloneText;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(1, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  _exit(1);
}

}  // extern "C"
