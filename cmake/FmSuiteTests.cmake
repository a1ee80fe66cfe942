# Included by ctest from the file that fm_add_tests writes for a test program,
# which sets the variables below first. Registers one ctest test per batch of
# GoogleTest suites of the program, in the program's order: a batch's tests
# run in one process, so the start of a sanitized program (its shared
# libraries, the sanitizer's set-up and leak check, half a second or more)
# is paid once per batch rather than once per test. A test is named by its
# suites, joined by "+". The suites are listed by the program again whenever
# it is newer than the list kept from the last run.
#
#   FM_SUITE_PROGRAM      the test program
#   FM_SUITE_LIST         the file of add_test calls kept between runs
#   FM_SUITE_WORKDIR      working directory of the tests
#   FM_SUITE_LABEL        the label of every test (the program's name)
#   FM_SUITE_TMP          FM_TEST_TMP of the tests
#   FM_SUITE_ASAN         text appended to ASAN_OPTIONS, or empty
#   FM_SUITE_COST         the COST of every test (its order in a parallel run)
#   FM_SUITE_RUNNER       the script that runs a suite (cmake/RunSuite.sh)
#   FM_SUITE_BATCH        how many suites one test runs at most

if(NOT EXISTS "${FM_SUITE_PROGRAM}")
  add_test("${FM_SUITE_LABEL}_NOT_BUILT" "${FM_SUITE_PROGRAM}")
  return()
endif()

if(NOT EXISTS "${FM_SUITE_LIST}" OR "${FM_SUITE_PROGRAM}" IS_NEWER_THAN "${FM_SUITE_LIST}"
   OR "${FM_SUITE_RUNNER}" IS_NEWER_THAN "${FM_SUITE_LIST}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${FM_SUITE_LIST}")
  execute_process(
    COMMAND "${FM_SUITE_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${FM_SUITE_WORKDIR}"
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listingErrors
    RESULT_VARIABLE listed
    TIMEOUT 60)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "${FM_SUITE_PROGRAM} --gtest_list_tests failed (${listed}):\n${listing}\n${listingErrors}")
  endif()
  # Brackets would hold list items together; the suites' names have none.
  string(REPLACE "[" "(" listing "${listing}")
  string(REPLACE "]" ")" listing "${listing}")
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(seen "")
  foreach(line IN LISTS lines)
    # A suite's line is its name and a dot, perhaps with a comment of its
    # type parameter; the tests' lines below it are indented.
    if(line MATCHES "^([^ #]+)\\.( +#.*)?$")
      list(FIND seen "${CMAKE_MATCH_1}" known)
      if(known EQUAL -1)
        list(APPEND seen "${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  if(NOT seen)
    message(FATAL_ERROR "${FM_SUITE_PROGRAM} lists no test suite:\n${listing}")
  endif()
  set(batch "${FM_SUITE_BATCH}")
  if(NOT batch OR batch LESS 1)
    set(batch 1)
  endif()
  set(content "")
  list(LENGTH seen count)
  set(first 0)
  while(first LESS count)
    list(SUBLIST seen ${first} ${batch} suites)
    math(EXPR first "${first} + ${batch}")
    list(JOIN suites "+" name)
    list(TRANSFORM suites APPEND ".*")
    list(JOIN suites ":" filter)
    string(APPEND content
      "add_test([==[${name}]==] \"${FM_SUITE_RUNNER}\" \"${FM_SUITE_PROGRAM}\" [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY \"${FM_SUITE_WORKDIR}\""
      " ENVIRONMENT [==[FM_TEST_TMP=${FM_SUITE_TMP}]==] LABELS [==[${FM_SUITE_LABEL}]==]"
      " COST \${FM_SUITE_COST}")
    if(FM_SUITE_ASAN)
      string(APPEND content " ENVIRONMENT_MODIFICATION [==[ASAN_OPTIONS=string_append::${FM_SUITE_ASAN}]==]")
    endif()
    string(APPEND content ")\n")
  endwhile()
  file(WRITE "${FM_SUITE_LIST}" "${content}")
endif()
include("${FM_SUITE_LIST}")
