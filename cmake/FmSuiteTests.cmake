# Included by ctest from the file that fm_add_tests writes for a test program,
# which sets the variables below first. Registers one ctest test per
# GoogleTest suite of the program: the suite's tests run in one process, so
# the start of a sanitized program (its shared libraries, the sanitizer's
# set-up and leak check) is paid once per suite rather than once per test.
# The suites are listed by the program again whenever it is newer than the
# list kept from the last run.
#
#   FM_SUITE_PROGRAM      the test program
#   FM_SUITE_LIST         the file of add_test calls kept between runs
#   FM_SUITE_WORKDIR      working directory of the tests
#   FM_SUITE_LABEL        the label of every test (the program's name)
#   FM_SUITE_TMP          FM_TEST_TMP of the tests
#   FM_SUITE_ASAN         text appended to ASAN_OPTIONS, or empty
#   FM_SUITE_COST         the COST of every test (its order in a parallel run)
#   FM_SUITE_RUNNER       the script that runs a suite (cmake/RunSuite.sh)

if(NOT EXISTS "${FM_SUITE_PROGRAM}")
  add_test("${FM_SUITE_LABEL}_NOT_BUILT" "${FM_SUITE_PROGRAM}")
  return()
endif()

if(NOT EXISTS "${FM_SUITE_LIST}" OR "${FM_SUITE_PROGRAM}" IS_NEWER_THAN "${FM_SUITE_LIST}"
   OR "${FM_SUITE_RUNNER}" IS_NEWER_THAN "${FM_SUITE_LIST}")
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
  set(content "")
  set(seen "")
  foreach(line IN LISTS lines)
    # A suite's line is its name and a dot, perhaps with a comment of its
    # type parameter; the tests' lines below it are indented.
    if(line MATCHES "^([^ #]+)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(FIND seen "${suite}" known)
      if(known EQUAL -1)
        list(APPEND seen "${suite}")
        string(APPEND content
          "add_test([==[${suite}]==] \"${FM_SUITE_RUNNER}\" \"${FM_SUITE_PROGRAM}\" [==[--gtest_filter=${suite}.*]==])\n"
          "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY \"${FM_SUITE_WORKDIR}\""
          " ENVIRONMENT [==[FM_TEST_TMP=${FM_SUITE_TMP}]==] LABELS [==[${FM_SUITE_LABEL}]==]"
          " COST \${FM_SUITE_COST}")
        if(FM_SUITE_ASAN)
          string(APPEND content " ENVIRONMENT_MODIFICATION [==[ASAN_OPTIONS=string_append::${FM_SUITE_ASAN}]==]")
        endif()
        string(APPEND content ")\n")
      endif()
    endif()
  endforeach()
  if(NOT seen)
    message(FATAL_ERROR "${FM_SUITE_PROGRAM} lists no test suite:\n${listing}")
  endif()
  file(WRITE "${FM_SUITE_LIST}" "${content}")
endif()
include("${FM_SUITE_LIST}")
