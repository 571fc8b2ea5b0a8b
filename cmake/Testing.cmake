# Test helpers. Every test carries the label of its area, so that one area can be
# run alone with `ctest -L <area>`.

# The sanitizers make a program several times slower: the end-to-end cases
# that print fifteen jobs take two minutes there on an idle machine.
if(SANITIZE)
  set(PK_TEST_TIMEOUT 600 CACHE STRING "Seconds a test may run before it fails")
else()
  set(PK_TEST_TIMEOUT 300 CACHE STRING "Seconds a test may run before it fails")
endif()

# What a test's own files compile with beyond the build's flags (above).
if(NOT SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  set(PK_TEST_OWN_OPTIONS "-O1;-g1")
else()
  set(PK_TEST_OWN_OPTIONS "")
endif()

# pk_test_headers(): the target pk_test_headers, made on first use, holds
# GoogleTest's headers, the standard headers most tests include and the
# declaration of the programs' build paths (pk_build_paths_done),
# precompiled once a build for the tests' own files: parsing them is about
# a quarter of compiling a test file. gcc only (clang and the tidy build
# parse the headers as written, CMAKE_DISABLE_PRECOMPILE_HEADERS); the
# header list changes seldom, as every test file compiles anew when it does.
function(pk_test_headers)
  if(TARGET pk_test_headers OR CMAKE_DISABLE_PRECOMPILE_HEADERS
     OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  add_library(pk_test_headers OBJECT ${CMAKE_SOURCE_DIR}/cmake/test_headers.cpp)
  # The tests' own files are compiled into programs: position independent
  # as a program (-fPIE), which the precompiled form must match.
  set_target_properties(pk_test_headers PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(pk_test_headers PRIVATE -fPIE ${PK_TEST_OWN_OPTIONS})
  target_link_libraries(pk_test_headers PRIVATE GTest::gtest GTest::gmock)
  target_include_directories(pk_test_headers PRIVATE ${CMAKE_SOURCE_DIR})
  target_precompile_headers(pk_test_headers PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <tests/support/build_paths.h>
    <algorithm> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
    <functional> <map> <memory> <random> <sstream> <string> <vector>)
  pk_test_headers_cache(pk_test_headers)
endfunction()

# pk_test_headers_cache(<target>): the compiler cache serves files compiled
# with the precompiled headers only when told that the headers' form may
# differ in definitions and times from their text (the form is itself made
# through the cache, from the same text and flags in every clone).
function(pk_test_headers_cache target)
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CMAKE_CXX_COMPILER_LAUNCHER}")
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
endfunction()

# pk_add_test(<name> LABEL <area...> SOURCES <files...> [LIBS <targets...>] [PER_CASE <regex>])
# One GoogleTest program; its cases are listed when ctest runs
# (cmake/TestSuites.cmake) and carry every label given (a program that proves
# two areas is run by either). Each suite runs in one process; the suites
# whose names match PER_CASE run one case a process, and every suite does
# when ctest runs with PK_TEST_EACH_CASE=1 (to find a case that depends on
# the ones before it).
function(pk_add_test name)
  cmake_parse_arguments(T "" "PER_CASE" "LABEL;SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "pk_add_test(${name}): LABEL is required")
  endif()
  add_executable(${name} ${T_SOURCES})
  # The test's own files take the tests' flags and precompiled headers once
  # every folder has added its files (pk_test_files_done).
  pk_test_headers()
  if(TARGET pk_test_headers)
    target_precompile_headers(${name} REUSE_FROM pk_test_headers)
    pk_test_headers_cache(${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY PK_TEST_PROGRAMS ${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(TARGET pk_test_main)
    target_link_libraries(${name} PRIVATE pk_test_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE PK_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  set_property(GLOBAL APPEND PROPERTY PK_PATH_TARGETS ${name})
  # Every run starts the program anew: linked at a fixed address, it starts
  # without relocating itself.
  target_link_options(${name} PRIVATE -no-pie)
  # The cases are listed again whenever the program, the listing script or
  # the file generated below (rewritten when PER_CASE changes) is newer than
  # the entries written from them. A test that hangs fails after
  # PK_TEST_TIMEOUT seconds (twice that for a whole suite) instead of
  # stalling the run.
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  set(lister "${CMAKE_SOURCE_DIR}/cmake/TestSuites.cmake")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"set(program \"$<TARGET_FILE:${name}>\")
set(tests_file \"${base}_tests.cmake\")
set(per_case [==[${T_PER_CASE}]==])
if(\"\$ENV{PK_TEST_EACH_CASE}\")
  set(tests_file \"${base}_each_case_tests.cmake\")
  set(per_case \".*\")
endif()
if(EXISTS \"\${program}\")
  if(NOT EXISTS \"\${tests_file}\" OR \"\${program}\" IS_NEWER_THAN \"\${tests_file}\"
     OR \"${lister}\" IS_NEWER_THAN \"\${tests_file}\"
     OR \"\${CMAKE_CURRENT_LIST_FILE}\" IS_NEWER_THAN \"\${tests_file}\")
    set(PK_PROGRAM \"\${program}\")
    set(PK_NAME \"${name}\")
    set(PK_TESTS_FILE \"\${tests_file}\")
    set(PK_WORKING_DIR \"${CMAKE_CURRENT_BINARY_DIR}\")
    set(PK_LABEL \"${T_LABEL}\")
    set(PK_TIMEOUT ${PK_TEST_TIMEOUT})
    set(PK_PER_CASE \"\${per_case}\")
    set(PK_LIST_TIMEOUT 60)
    include(\"${lister}\")
    pk_write_suite_tests()
  endif()
  include(\"\${tests_file}\")
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# Peer-made test files depend on their recipe and the peer tools only, not on
# the build: the plain and the sanitizer build share one folder of them, so
# the second build's run does not make them again.
set(PK_TEST_FIXTURES_DIR "${CMAKE_SOURCE_DIR}/build-fixtures" CACHE PATH
    "Folder of the peer-made test files, shared by the builds of this tree")

# pk_add_test_fixture(<fixture> <test program> LABEL <area...> RECIPE <script> DEFINE <macro> [CASES <regex>])
# Costly peer-made files made once a test run: the recipe (a bash script in
# the calling folder, run with the folder <fixture> of PK_TEST_FIXTURES_DIR)
# runs as a test of its own before the program's cases (all, or those whose
# names match CASES), as CTest's FIXTURES_SETUP, and the cases read what it
# made. The recipe itself decides whether what it made earlier is still
# current (tests/support/peer_fixture.sh). The program is told the folder as
# <macro>_DIR and the recipe as <macro>_RECIPE, to run it itself when it runs
# alone. Programs that read the same files name the same fixture and recipe:
# the first declaration adds the recipe's test, the others require it.
function(pk_add_test_fixture fixture program)
  cmake_parse_arguments(F "" "RECIPE;DEFINE;CASES" "LABEL" ${ARGN})
  if(NOT F_CASES)
    set(F_CASES ".*")
  endif()
  set(dir ${PK_TEST_FIXTURES_DIR}/${fixture})
  cmake_path(ABSOLUTE_PATH F_RECIPE BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  target_compile_definitions(${program} PRIVATE ${F_DEFINE}_DIR="${dir}" ${F_DEFINE}_RECIPE="${F_RECIPE}")
  get_property(declared GLOBAL PROPERTY PK_FIXTURE_RECIPE_${fixture})
  if(NOT declared)
    set_property(GLOBAL PROPERTY PK_FIXTURE_RECIPE_${fixture} ${F_RECIPE})
    add_test(NAME ${fixture}_fixture COMMAND bash ${F_RECIPE} ${dir})
    set_tests_properties(${fixture}_fixture PROPERTIES FIXTURES_SETUP ${fixture} LABELS "${F_LABEL}")
  elseif(NOT declared STREQUAL F_RECIPE)
    message(FATAL_ERROR "test fixture ${fixture}: made by ${declared}, not ${F_RECIPE}")
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${program}_${fixture}_fixture.cmake")
  file(WRITE ${script}
    "foreach(t IN LISTS ${program}_TESTS)\n"
    "  if(t MATCHES \"${F_CASES}\")\n"
    "    set_tests_properties(\"\${t}\" PROPERTIES FIXTURES_REQUIRED ${fixture})\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# pk_add_test_dir(LABEL <area> [LIBS <targets...>] [EXCLUDE <files...>] [PER_CASE <regex>]
#                 [SUBFOLDERS <folders...>] [MORE <files...>])
# One test program made of every *.cpp in the calling folder and the named
# subfolders (the tests of a source folder filed by concern) but the excluded
# ones, named after the folder's path below tests/. MORE names test files
# (paths below tests/) that sit where their sources are mirrored but run in
# this program, which builds what they need; their own folder excludes them.
function(pk_add_test_dir)
  cmake_parse_arguments(T "" "LABEL;PER_CASE" "LIBS;EXCLUDE;SUBFOLDERS;MORE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(dir ${T_SUBFOLDERS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    if(NOT found)
      message(FATAL_ERROR "pk_add_test_dir: no tests in ${dir}")
    endif()
    list(APPEND srcs ${found})
  endforeach()
  foreach(excluded ${T_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  foreach(more ${T_MORE})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/tests/${more})
      message(FATAL_ERROR "pk_add_test_dir: no test file tests/${more}")
    endif()
    list(APPEND srcs ${CMAKE_SOURCE_DIR}/tests/${more})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "test_${rel}")
  pk_add_test(${name} LABEL ${T_LABEL} SOURCES ${srcs} LIBS ${T_LIBS} PER_CASE "${T_PER_CASE}")
endfunction()

# pk_add_fuzzer(<name> SOURCES <files...> [LIBS <targets...>] [DEPENDS <targets...>])
# In a clang build configured with PK_LIBFUZZER=ON, the libFuzzer program of
# one fuzz entry (the entry's file defines LLVMFuzzerTestOneInput when
# PK_LIBFUZZER is defined); in any other build nothing: the test programs run
# the same entries for a fixed budget. DEPENDS names what the program loads at
# run time (modules, model files), so that building the program alone builds
# them too. Every program joins the target `fuzzers` and the list
# fuzzers.txt in the build folder (program and entry file), which
# scripts/fuzz.sh checks against the entries in tests/.
function(pk_add_fuzzer name)
  if(NOT PK_LIBFUZZER)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_compile_definitions(${name} PRIVATE PK_LIBFUZZER)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY PK_PATH_TARGETS ${name})
  if(F_DEPENDS)
    add_dependencies(${name} ${F_DEPENDS})
  endif()
  set(entry "")
  foreach(src ${F_SOURCES})
    if(src MATCHES "_fuzz_target\\.cpp$")
      file(RELATIVE_PATH entry ${CMAKE_SOURCE_DIR} ${src})
    endif()
  endforeach()
  if(NOT entry)
    message(FATAL_ERROR "pk_add_fuzzer(${name}): no *_fuzz_target.cpp among SOURCES")
  endif()
  set_property(GLOBAL APPEND PROPERTY PK_FUZZERS "${name} ${entry}")
endfunction()

# pk_fuzzers_done(): called once after every test folder; writes fuzzers.txt
# and the target `fuzzers` that builds every libFuzzer program.
function(pk_fuzzers_done)
  if(NOT PK_LIBFUZZER)
    return()
  endif()
  get_property(fuzzers GLOBAL PROPERTY PK_FUZZERS)
  list(SORT fuzzers)
  set(text "")
  set(names "")
  foreach(f ${fuzzers})
    string(APPEND text "${f}\n")
    string(REGEX REPLACE " .*" "" n "${f}")
    list(APPEND names ${n})
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "${text}")
  add_custom_target(fuzzers)
  if(names)
    add_dependencies(fuzzers ${names})
  endif()
endfunction()

# pk_build_paths_done(): called once after every test folder. The paths a
# test or fuzz program is told (the test data, the programs and modules it
# runs or loads, its fixture folders) reach it through a file generated for
# the program instead of its compile lines: a definition NAME="<absolute path
# or generator expression>" becomes NAME=pk::test::BuildPath("NAME"), which
# tests/support/build_paths.h declares. Every source then compiles with the
# same command in any clone of the tree, so a compiler cache filled by one
# clone serves the next; only the small generated file is compiled anew.
function(pk_build_paths_done)
  get_property(targets GLOBAL PROPERTY PK_PATH_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(defs ${target} COMPILE_DEFINITIONS)
    set(kept "")
    set(entries "")
    foreach(def IN LISTS defs)
      if(def MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=\"(/[^\"]*|\\$<[^\"]*)\"$")
        list(APPEND kept "${CMAKE_MATCH_1}=::pk::test::BuildPath(\"${CMAKE_MATCH_1}\")")
        string(APPEND entries "    {\"${CMAKE_MATCH_1}\", R\"path(${CMAKE_MATCH_2})path\"},\n")
      else()
        list(APPEND kept "${def}")
      endif()
    endforeach()
    if(entries STREQUAL "")
      continue()
    endif()
    get_target_property(dir ${target} BINARY_DIR)
    set(generated "${dir}/${target}_build_paths.cpp")
    file(GENERATE OUTPUT "${generated}" CONTENT
"// Generated by the build: where this program finds the files it is told of.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include \"tests/support/build_paths.h\"

namespace pk::test {

const char* BuildPath(const char* name) {
  static const struct {
    const char* name;
    const char* path;
  } kPaths[] = {
${entries}  };
  for (const auto& entry : kPaths) {
    if (std::strcmp(entry.name, name) == 0) return entry.path;
  }
  std::fprintf(stderr, \"no build path named %s\\n\", name);
  std::abort();
}

}  // namespace pk::test
")
    set_target_properties(${target} PROPERTIES COMPILE_DEFINITIONS "${kept}")
    target_sources(${target} PRIVATE "${generated}")
    # The tests' precompiled headers declare BuildPath; a program without
    # them is given the declaration ahead of every file.
    get_target_property(headers ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT headers)
      target_compile_options(${target} PRIVATE -include tests/support/build_paths.h)
    endif()
  endforeach()
endfunction()

# A test program's own files compile PK_TEST_BATCH at a time, as one file
# that includes them (a batch, generated in the build folder): GoogleTest's
# templates and the inline code of the headers they share are then made
# once a batch instead of once a file, which halves the compile of the test
# files (most of a cold build, above all of the checked one). 1 compiles
# every file alone (the tidy build does, as it checks each file by its own
# compile line). The test files are written to be compiled together: no two
# files of a program define one name at file scope, in an unnamed namespace
# or not; a file that cannot be is named in the list PK_TEST_ALONE (paths
# from the tree's top) of the folder that calls pk_test_files_done.
set(PK_TEST_BATCH 8 CACHE STRING "Test files of a program compiled together as one (1: each alone)")

# pk_test_files_done(): called once after pk_build_paths_done. A test's own
# files (below tests/) are most of a cold build (gtest's macros, -O2 and full
# debug information): they compile with light optimisation and line tables
# only, in a little over half the time, as the checked build compiles
# everything, with the tests' precompiled headers, and in batches
# (PK_TEST_BATCH). The product files and generated files a test program
# compiles in keep the build's flags and parse their headers as written: the
# precompiled form is made for the tests' flags (gcc fails on a form made
# with other optimisation).
function(pk_test_files_done)
  # Code of the standard headers inlined into a test reaches gcc's bounds
  # warnings from the precompiled form as if it were the test's own: gcc 12
  # then takes std::string's copies for overruns (it stays quiet on the same
  # files without the form). The sanitizer build checks the tests' bounds.
  set(own ${PK_TEST_OWN_OPTIONS})
  if(TARGET pk_test_headers)
    list(APPEND own -Wno-array-bounds -Wno-stringop-overflow)
  endif()
  foreach(alone IN LISTS PK_TEST_ALONE)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${alone})
      message(FATAL_ERROR "PK_TEST_ALONE names ${alone}, which is no file of the tree")
    endif()
  endforeach()
  get_property(programs GLOBAL PROPERTY PK_TEST_PROGRAMS)
  foreach(program IN LISTS programs)
    get_target_property(srcs ${program} SOURCES)
    get_target_property(dir ${program} SOURCE_DIR)
    pk_files_of_other_targets(${dir} "${programs}" others)
    set(batchable "")
    foreach(src IN LISTS srcs)
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE full)
      string(FIND "${full}" "${CMAKE_SOURCE_DIR}/tests/" at)
      if(NOT at EQUAL 0)
        set_source_files_properties(${full} TARGET_DIRECTORY ${program} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        continue()
      endif()
      if(own)
        set_source_files_properties(${full} TARGET_DIRECTORY ${program} PROPERTIES COMPILE_OPTIONS "${own}")
      endif()
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${full})
      if(rel MATCHES "\\.cpp$" AND NOT rel IN_LIST PK_TEST_ALONE AND NOT full IN_LIST others)
        list(APPEND batchable ${rel})
      endif()
    endforeach()
    pk_test_batches(${program} "${batchable}" "${own}")
  endforeach()
endfunction()

# pk_files_of_other_targets(<folder> <test programs> <out>): the files (full
# paths) of the targets of <folder> that are no test program (a fuzz entry's
# libFuzzer program, a module a test loads): a batch must leave them to be
# compiled as they are, as a file in a batch is no longer compiled by itself
# in that folder.
function(pk_files_of_other_targets folder programs out)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  set(files "")
  foreach(target IN LISTS targets)
    if(target IN_LIST programs)
      continue()
    endif()
    get_target_property(srcs ${target} SOURCES)
    foreach(src IN LISTS srcs)
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE full)
      list(APPEND files ${full})
    endforeach()
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# pk_test_batches(<program> <files> <options>): compiles the test files
# (paths below the tree's top) PK_TEST_BATCH at a time, in their order, each
# batch one generated file that includes them by their path in the tree (so
# that its text is the same in every clone); a last batch of one file stays
# that file.
function(pk_test_batches program files options)
  list(LENGTH files count)
  if(PK_TEST_BATCH LESS 2 OR count LESS 2)
    return()
  endif()
  get_target_property(bin ${program} BINARY_DIR)
  set(n 0)
  set(start 0)
  while(start LESS count)
    math(EXPR left "${count} - ${start}")
    if(left LESS 2)
      break()
    endif()
    set(take ${PK_TEST_BATCH})
    if(left LESS take)
      set(take ${left})
    endif()
    list(SUBLIST files ${start} ${take} members)
    set(text "// Generated by the build: test files of ${program} compiled as one.\n")
    foreach(member IN LISTS members)
      string(APPEND text "#include \"${member}\"\n")
      set_source_files_properties(${CMAKE_SOURCE_DIR}/${member} TARGET_DIRECTORY ${program}
                                  PROPERTIES HEADER_FILE_ONLY ON)
    endforeach()
    set(batch "${bin}/${program}_batch${n}.cpp")
    file(GENERATE OUTPUT "${batch}" CONTENT "${text}")
    target_sources(${program} PRIVATE "${batch}")
    # gcc warns of a test's class based on a fixture of an unnamed namespace
    # when the two are not in the file compiled (as in every batch).
    set_source_files_properties("${batch}" TARGET_DIRECTORY ${program}
                                PROPERTIES COMPILE_OPTIONS "${options};-Wno-subobject-linkage")
    math(EXPR start "${start} + ${take}")
    math(EXPR n "${n} + 1")
  endwhile()
endfunction()

# pk_own_strings_module(<file>): a module carrying the driver libraries' own
# strings, for tests that set up a library's module state; the target
# <file's name>_module makes it.
function(pk_own_strings_module file)
  add_custom_command(
    OUTPUT ${file}
    COMMAND pkrc --module ${file} ${PK_LIBRARY_RESOURCES}
    DEPENDS pkrc ${PK_LIBRARY_RESOURCES})
  get_filename_component(name ${file} NAME_WE)
  add_custom_target(${name}_module DEPENDS ${file})
endfunction()
