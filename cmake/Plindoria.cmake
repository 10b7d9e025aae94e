# Shared build settings and helpers for every folder.

set(PLINDORIA_WARNINGS -Wall -Wextra)
if(PLINDORIA_WERROR)
  # GCC 12's object-size warnings misfire on inlined std::vector code at some optimisation
  # levels; they stay warnings.
  list(APPEND PLINDORIA_WARNINGS -Werror -Wno-error=stringop-overflow -Wno-error=restrict)
endif()

if(PLINDORIA_FUZZ)
  # Coverage for the whole engine, so the fuzzer sees more than the target's own file.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(PLINDORIA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# ThreadSanitizer (scripts/test-tsan.sh): a build of its own, for the tests of the code that runs
# workers beside the user-interface thread.
if(PLINDORIA_TSAN)
  if(PLINDORIA_SANITIZE)
    message(FATAL_ERROR "PLINDORIA_TSAN and PLINDORIA_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The shared test corpora (tests that read them skip themselves when the folder is absent).
set(PLINDORIA_CORPUS_DIR "${PROJECT_SOURCE_DIR}/../shared/corpus" CACHE PATH "Folder of the shared test corpora")

# plindoria_engine_library(<folder> [STRICT_FP] [DEPS targets...])
# One static library per engine folder, named pl_<folder>, built from every .cpp in the folder and
# its sub-folders except ui/. STRICT_FP keeps floating-point results identical everywhere.
function(plindoria_engine_library folder)
  cmake_parse_arguments(ARG "STRICT_FP" "" "DEPS;SUBDIRS" ${ARGN})
  set(target pl_${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/ui/")
  foreach(sub IN LISTS ARG_SUBDIRS)
    list(FILTER sources EXCLUDE REGEX "/${folder}/${sub}/")
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${target} PRIVATE ${PLINDORIA_WARNINGS})
    if(ARG_STRICT_FP)
      target_compile_options(${target} PRIVATE -ffp-contract=off)
    endif()
    if(ARG_DEPS)
      target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    if(ARG_DEPS)
      target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    endif()
  endif()
endfunction()

# plindoria_test(<name> LIBS targets... [SOURCES files...])
# A GoogleTest executable registered with CTest. Without SOURCES, <name>.cpp in the current folder.
function(plindoria_test name)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    set(ARG_SOURCES ${name}.cpp)
  endif()
  # One main for every engine test program: the engine's composition and the consistency checks.
  if(NOT TARGET plindoria_test_main)
    add_library(plindoria_test_main OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
    target_compile_options(plindoria_test_main PRIVATE ${PLINDORIA_WARNINGS})
    target_link_libraries(plindoria_test_main PRIVATE pl_engine GTest::gtest)
  endif()
  add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:plindoria_test_main>)
  target_compile_options(${name} PRIVATE ${PLINDORIA_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} pl_engine GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    PLINDORIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PLINDORIA_CORPUS_DIR="${PLINDORIA_CORPUS_DIR}")
  plindoria_add_test_shards(${name} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# plindoria_add_test_shards(<target> [ENVIRONMENT vars...])
# Registers a GoogleTest program with CTest as PLINDORIA_TEST_SHARDS tests <target>_shard<i>, each
# running its share of the cases through GoogleTest's own sharding. One process per case spent most
# of the test run starting sanitized programs; a shard starts once. To run single cases, call the
# program with --gtest_filter.
set(PLINDORIA_TEST_SHARDS 4 CACHE STRING "CTest tests per test program")
function(plindoria_add_test_shards target)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  math(EXPR last "${PLINDORIA_TEST_SHARDS} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${target}_shard${i} COMMAND ${target})
    set_tests_properties(${target}_shard${i} PROPERTIES ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${PLINDORIA_TEST_SHARDS};GTEST_SHARD_INDEX=${i};${ARG_ENVIRONMENT}")
  endforeach()
endfunction()

# plindoria_fuzz_target(<name> SOURCES files... LIBS targets...)
# With PLINDORIA_FUZZ (clang) a libFuzzer binary fuzz_<name>. In the normal build the same target
# is linked with a replay driver, and its seed corpus fuzz/corpus/<name>/ runs as an ordinary test.
function(plindoria_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(target fuzz_${name})
  # Every target's initialiser (fuzz/engine_init.cpp): the engine's composition.
  if(NOT TARGET fuzz_engine_init)
    add_library(fuzz_engine_init OBJECT ${PROJECT_SOURCE_DIR}/fuzz/engine_init.cpp)
    target_compile_options(fuzz_engine_init PRIVATE ${PLINDORIA_WARNINGS})
    target_link_libraries(fuzz_engine_init PRIVATE pl_engine)
  endif()
  if(PLINDORIA_FUZZ)
    add_executable(${target} ${ARG_SOURCES} $<TARGET_OBJECTS:fuzz_engine_init>)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    # One replay driver object for every target.
    if(NOT TARGET fuzz_replay_main)
      add_library(fuzz_replay_main OBJECT ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
      target_compile_options(fuzz_replay_main PRIVATE ${PLINDORIA_WARNINGS})
    endif()
    add_executable(${target} ${ARG_SOURCES} $<TARGET_OBJECTS:fuzz_replay_main> $<TARGET_OBJECTS:fuzz_engine_init>)
    if(PLINDORIA_TESTS)
      add_test(NAME fuzz_replay_${name}
               COMMAND ${target} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    endif()
  endif()
  target_compile_options(${target} PRIVATE ${PLINDORIA_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
endfunction()

# plindoria_benchmark(<name> LIBS targets... [OWN_MAIN]): bench/<name>.cpp with Google Benchmark.
# OWN_MAIN: the program has its own main() (a Qt application), which calls RegisterEngine() itself.
function(plindoria_benchmark name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "LIBS;SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    set(ARG_SOURCES ${name}.cpp)
  endif()
  # One main for every benchmark program (bench/bench_main.cpp): the engine's composition first.
  if(NOT TARGET plindoria_bench_main)
    add_library(plindoria_bench_main OBJECT ${PROJECT_SOURCE_DIR}/bench/bench_main.cpp)
    target_compile_options(plindoria_bench_main PRIVATE ${PLINDORIA_WARNINGS})
    target_link_libraries(plindoria_bench_main PRIVATE pl_engine benchmark::benchmark)
  endif()
  if(ARG_OWN_MAIN)
    add_executable(${name} ${ARG_SOURCES})
  else()
    add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:plindoria_bench_main>)
  endif()
  target_compile_options(${name} PRIVATE ${PLINDORIA_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} pl_engine benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE PLINDORIA_CORPUS_DIR="${PLINDORIA_CORPUS_DIR}"
                             PLINDORIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()
