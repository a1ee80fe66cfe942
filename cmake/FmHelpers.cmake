# One static library per subsystem. Every unit registers its own types and
# factories from static initialisers that nothing references by symbol, so
# the libraries are always linked whole (see fm_link_whole).

# fm_add_library(<name> [SUBDIRS dir...] [DEPS lib...] [LIBS extlib...])
#   Builds every .cpp of the current source directory (and of SUBDIRS).
#   DEPS are our own subsystem libraries (linked whole), LIBS plain ones.
function(fm_add_library name)
  cmake_parse_arguments(A "" "" "SUBDIRS;DEPS;LIBS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(d ${A_SUBDIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  if(NOT srcs)
    # A subsystem whose first unit has not been written yet.
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${srcs} "")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  fm_link_whole(${name} PUBLIC ${A_DEPS})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# Links our static libraries so that no object file is dropped.
function(fm_link_whole target scope)
  foreach(lib ${ARGN})
    target_link_libraries(${target} ${scope} "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
endfunction()

# fm_add_tests(<name> [DEPS lib...] [LIBS extlib...])
#   One GoogleTest program from every .cpp of the current test directory.
function(fm_add_tests name)
  cmake_parse_arguments(A "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  fm_link_whole(${name} PRIVATE ${A_DEPS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "FM_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/tmp")
endfunction()
