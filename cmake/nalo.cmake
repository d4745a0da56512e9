# Build helpers shared by every folder.
#
# nalo_library(<name> [DEPS <targets>...])
#   Builds a static library from every *.cc in the calling folder except
#   *_test.cc, *_main.cc and *_fuzz.cc, and one test binary <name>_tests from
#   the *_test.cc files, registered with CTest. Folders add files without
#   touching their CMakeLists.txt.
#
# nalo_fuzzer(<name> SOURCE <file> DEPS <targets>... [CORPUS <dir>])
#   With NALO_FUZZ=ON (clang) builds a libFuzzer binary. Always builds a
#   replay binary that runs the corpus once under CTest, so every build checks
#   the stored inputs.
include_guard(GLOBAL)

function(nalo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB all_cc CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cc")
  set(lib_cc "")
  set(test_cc "")
  foreach(f IN LISTS all_cc)
    if(f MATCHES "_test\\.cc$")
      list(APPEND test_cc "${f}")
    elseif(f MATCHES "_(main|fuzz)\\.cc$")
      # built by the folder's own targets
    else()
      list(APPEND lib_cc "${f}")
    endif()
  endforeach()
  if(lib_cc)
    add_library(${name} STATIC ${lib_cc})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  if(test_cc AND BUILD_TESTING)
    add_executable(${name}_tests ${test_cc})
    target_link_libraries(${name}_tests PRIVATE ${name} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}_tests
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      PROPERTIES ENVIRONMENT "NALO_SOURCE_DIR=${PROJECT_SOURCE_DIR};NALO_BINARY_DIR=${PROJECT_BINARY_DIR}"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# The replay driver: feeds every file of a corpus folder to the fuzz entry.
set(NALO_FUZZ_REPLAY_MAIN "${CMAKE_CURRENT_LIST_DIR}/fuzz_replay_main.cc")

function(nalo_fuzzer name)
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS" "DEPS" ${ARGN})
  add_executable(${name}_replay "${ARG_SOURCE}" "${NALO_FUZZ_REPLAY_MAIN}")
  target_link_libraries(${name}_replay PRIVATE ${ARG_DEPS})
  if(ARG_CORPUS AND BUILD_TESTING)
    add_test(NAME ${name}_corpus COMMAND ${name}_replay "${ARG_CORPUS}")
  endif()
  if(NALO_FUZZ)
    add_executable(${name}_fuzzer "${ARG_SOURCE}")
    target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name}_fuzzer PRIVATE ${ARG_DEPS})
  endif()
endfunction()
