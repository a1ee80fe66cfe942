# One static library per subsystem. Every unit registers its own types and
# factories from static initialisers that nothing references by symbol, so
# the libraries are always linked whole (see fm_link_whole).

# fm_collect_sources(<out> <dir> [EXCLUDE file...])
#   Every .cpp below dir, its concern folders included, except those in a
#   folder that has a CMakeLists.txt of its own (another library or program).
function(fm_collect_sources out dir)
  cmake_parse_arguments(A "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  foreach(l ${lists})
    get_filename_component(owned ${l} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${owned}/")
  endforeach()
  foreach(e ${A_EXCLUDE})
    list(REMOVE_ITEM srcs ${dir}/${e})
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# fm_add_library(<name> [DEPS lib...] [LIBS extlib...] [EXCLUDE file...] [ALONE file...])
#   Builds every .cpp of the current source directory and its concern folders.
#   DEPS are our own libraries whose headers it includes, each below it
#   (scripts/check-layers holds every include to them); LIBS plain ones. The
#   units are compiled in batches (FM_UNITY_LIBRARIES); an ALONE unit, whose
#   file-local names clash with another's, is compiled by itself.
function(fm_add_library name)
  cmake_parse_arguments(A "" "" "DEPS;LIBS;EXCLUDE;ALONE" ${ARGN})
  fm_collect_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR} EXCLUDE ${A_EXCLUDE})
  if(NOT srcs)
    # A subsystem whose first unit has not been written yet.
    # Written only when missing, so that a configure does not touch it and
    # nothing is rebuilt for it.
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    if(NOT EXISTS ${srcs})
      file(WRITE ${srcs} "")
    endif()
  endif()
  add_library(${name} STATIC ${srcs})
  # Most of a unit's compile time goes to the headers it shares with its
  # neighbours: several units share one compile.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${FM_UNITY_LIBRARIES} UNITY_BUILD_BATCH_SIZE ${FM_UNITY_BATCH})
  foreach(alone ${A_ALONE})
    set_source_files_properties(${alone} TARGET_DIRECTORY ${name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  # Every library in one list, for programs that take everything a data file
  # may name (the fuzz targets).
  set_property(GLOBAL APPEND PROPERTY FM_ALL_LIBRARIES ${name})
  # Libraries depend on each other plainly; only programs take them whole
  # (fm_link_whole), each library exactly once.
  set_property(TARGET ${name} PROPERTY FM_DEPS ${A_DEPS})
  target_link_libraries(${name} PUBLIC ${A_DEPS} ${A_LIBS})
endfunction()

# The given libraries and every subsystem library they depend on.
function(fm_dependency_closure out)
  set(result "")
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue lib)
    if(NOT lib IN_LIST result)
      list(APPEND result ${lib})
      get_property(deps TARGET ${lib} PROPERTY FM_DEPS)
      list(APPEND queue ${deps})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Links our static libraries and all they depend on into a program so that no
# object file is dropped. Each library enters the whole-archive group once,
# however often it is named; the plain entries after the group only carry the
# usage requirements (include paths, external libraries).
function(fm_link_whole target scope)
  fm_dependency_closure(libs ${ARGN})
  get_property(done TARGET ${target} PROPERTY FM_WHOLE)
  set(files "")
  foreach(lib ${libs})
    if(NOT lib IN_LIST done)
      list(APPEND done ${lib})
      list(APPEND files "$<TARGET_FILE:${lib}>")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY FM_WHOLE ${done})
  if(files)
    target_link_libraries(${target} ${scope} -Wl,--whole-archive ${files} -Wl,--no-whole-archive)
  endif()
  target_link_libraries(${target} ${scope} ${libs})
endfunction()

# The ThreadSanitizer build runs chosen suites of its programs only
# (FM_TSAN_SUITES, a list of "program=SuiteA|SuiteB"; a program without
# suites runs whole): of such a program it compiles the units that hold those
# suites, and every unit that holds no test (fixtures, helpers).
function(fm_tsan_sources out name)
  set(kept ${ARGN})
  foreach(entry ${FM_TSAN_SUITES})
    if(entry MATCHES "^${name}=(.+)$")
      # A parameterised suite is named "Prefix/Suite"; its file names Suite.
      string(REGEX REPLACE "[A-Za-z0-9_]+/" "" suites "${CMAKE_MATCH_1}")
      set(kept "")
      foreach(src ${ARGN})
        file(READ ${src} text)
        if(NOT text MATCHES "TEST(_F|_P)?\\(" OR
           text MATCHES "(^|[^A-Za-z_])TEST(_F|_P)?\\([ \t\n]*(${suites})[ \t\n]*,")
          list(APPEND kept ${src})
        endif()
      endforeach()
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# The one precompiled header of every test program (clang only): a target of
# its own, compiled with the options of the tests' units, so that a program
# built alone builds no other program for it.
function(fm_test_pch out)
  if(NOT TARGET fm_test_pch)
    # Written only when it changes, so that a configure rebuilds nothing.
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/fm_test_pch.cpp CONTENT "")
    add_library(fm_test_pch OBJECT ${PROJECT_BINARY_DIR}/fm_test_pch.cpp)
    fm_test_unit_options(fm_test_pch)
    target_link_libraries(fm_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(fm_test_pch PRIVATE <gtest/gtest.h> <algorithm> <chrono> <cmath> <cstdint> <cstdio>
      <cstdlib> <cstring> <fstream> <functional> <map> <memory> <set> <sstream> <string> <thread> <vector>)
  endif()
  set(${out} fm_test_pch PARENT_SCOPE)
endfunction()

# The sanitizer builds keep the libraries under test optimised; the tests'
# own units compile at -O0, and without the coverage the fuzz targets need of
# the libraries: a third of the time, and they check the same.
function(fm_test_unit_options name)
  if(FM_SANITIZE OR FM_FUZZ OR FM_TSAN)
    target_compile_options(${name} PRIVATE -O0)
    if(FM_FUZZ)
      target_compile_options(${name} PRIVATE -fno-sanitize=fuzzer-no-link)
    endif()
  endif()
endfunction()

# fm_add_tests(<name> [DEPS lib...] [LIBS extlib...] [ASAN_OPTIONS opts] [COST n] [ALONE file...])
#   One GoogleTest program from every .cpp of the current test directory and
#   its concern folders. ASAN_OPTIONS are appended to the run's own for this
#   program's tests. ctest runs each batch of FM_SUITE_BATCH suites of the program as one test. The units are compiled in batches (FM_UNITY_TESTS); an
#   ALONE unit, whose file-local names clash with another's, is compiled by
#   itself. COST (default 0) orders the suites of a parallel run before ctest
#   has timed them: the programs whose suites take long (whole races, the game
#   program) start first, so that the short ones fill the cores at the end
#   instead of one long suite running alone.
function(fm_add_tests name)
  cmake_parse_arguments(A "" "ASAN_OPTIONS;COST" "DEPS;LIBS;ALONE" ${ARGN})
  if(NOT A_COST)
    set(A_COST 0)
  endif()
  fm_collect_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  if(FM_TSAN)
    fm_tsan_sources(srcs ${name} ${srcs})
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  # The GoogleTest headers dominate a test unit's compile time: several test
  # units share one compile.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${FM_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE ${FM_UNITY_BATCH})
  fm_test_unit_options(${name})
  # Under clang (the sanitizer builds), GoogleTest's header and the standard
  # headers most tests include are parsed once for all programs rather than
  # once per batch. gcc inlines the standard strings differently behind a
  # precompiled header and warns of copies no string can make.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    fm_test_pch(pch)
    target_precompile_headers(${name} REUSE_FROM ${pch})
  endif()
  if(FM_UNITY_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # gcc takes the units of a batch for headers and warns of their
    # file-local fixtures as if a header held them.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  foreach(alone ${A_ALONE})
    set_source_files_properties(${alone} TARGET_DIRECTORY ${name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  fm_link_whole(${name} PRIVATE ${A_DEPS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # One ctest test per batch of suites, read from the program when ctest
  # runs (cmake/FmSuiteTests.cmake).
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
    "set(FM_SUITE_PROGRAM [==[$<TARGET_FILE:${name}>]==])
set(FM_SUITE_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_${FM_SUITE_BATCH}.cmake]==])
set(FM_SUITE_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(FM_SUITE_LABEL [==[${name}]==])
set(FM_SUITE_TMP [==[${CMAKE_CURRENT_BINARY_DIR}/tmp]==])
set(FM_SUITE_ASAN [==[${A_ASAN_OPTIONS}]==])
set(FM_SUITE_COST [==[${A_COST}]==])
set(FM_SUITE_RUNNER [==[${PROJECT_SOURCE_DIR}/cmake/RunSuite.sh]==])
set(FM_SUITE_BATCH [==[${FM_SUITE_BATCH}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/FmSuiteTests.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
