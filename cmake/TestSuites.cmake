# Included by ctest (not by the build): lists the cases of one GoogleTest
# program and writes the ctest entries that run them. A suite runs in one
# process (`--gtest_filter=Suite.*`), so what its cases share is made once and
# a checked program is started once a suite, not once a case. The suites named
# by the program's PER_CASE pattern run one case a process instead: their cases
# each take seconds, and side by side they end sooner.
#
# Input variables: PK_PROGRAM (the program), PK_NAME (its target name),
# PK_TESTS_FILE (the ctest file to write), PK_WORKING_DIR, PK_LABEL,
# PK_TIMEOUT, PK_PER_CASE (a regular expression over suite names; empty for
# none), PK_LIST_TIMEOUT.

function(pk_quote out text)
  # A bracket argument whose closing bracket the text cannot contain.
  set(eq "")
  while(text MATCHES "]${eq}]")
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${text}]${eq}]" PARENT_SCOPE)
endfunction()

# Appends to `text` and `names` of the caller the entry that runs the cases
# `name` filters, with its timeout, cost and further properties.
function(pk_add_entry name timeout cost more)
  pk_quote(q "${name}")
  pk_quote(filter "--gtest_filter=${name}")
  string(APPEND text
    "add_test(${q} \"${PK_PROGRAM}\" ${filter})\n"
    "set_tests_properties(${q} PROPERTIES WORKING_DIRECTORY \"${PK_WORKING_DIR}\" "
    "LABELS \"${PK_LABEL}\" TIMEOUT ${timeout} COST ${cost}${more})\n")
  list(APPEND names "${name}")
  set(text "${text}" PARENT_SCOPE)
  set(names "${names}" PARENT_SCOPE)
endfunction()

function(pk_write_suite_tests)
  execute_process(
    COMMAND "${PK_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${PK_WORKING_DIR}"
    TIMEOUT ${PK_LIST_TIMEOUT}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PK_PROGRAM} --gtest_list_tests failed (${result}):\n${listing}${errors}")
  endif()

  # Suites in the order the program lists them, each with its cases.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  ([^ ]+)")
      list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([^ ]+)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(cases_${suite} "")
    endif()
  endforeach()

  set(text "")
  set(names "")
  math(EXPR suite_timeout "${PK_TIMEOUT} * 2")
  # CTest starts the costliest entries first when it has not timed them yet
  # (a fresh build folder): a suite costs its number of cases, and a case of
  # a suite run one case a process costs as much as a large suite.
  set(per_case_cost 30)
  foreach(suite IN LISTS suites)
    list(LENGTH cases_${suite} count)
    if(count EQUAL 0)
      continue()
    endif()
    if(NOT PK_PER_CASE STREQUAL "" AND suite MATCHES "${PK_PER_CASE}")
      # A skipped case shows as skipped.
      foreach(case IN LISTS cases_${suite})
        pk_add_entry("${suite}.${case}" ${PK_TIMEOUT} ${per_case_cost}
          " SKIP_REGULAR_EXPRESSION \"\\\\[  SKIPPED \\\\]\"")
      endforeach()
    else()
      # A skipped case does not mark its whole suite skipped: the entry
      # passes when no case failed, and the skip stays in its output.
      pk_add_entry("${suite}.*" ${suite_timeout} ${count} "")
    endif()
  endforeach()
  # The entries' names, for the scripts that add labels and fixtures after.
  pk_quote(q "${names}")
  string(APPEND text "set(${PK_NAME}_TESTS ${q})\n")
  file(WRITE "${PK_TESTS_FILE}" "${text}")
endfunction()
