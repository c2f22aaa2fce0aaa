# korvan_test_suites(TARGET [TIMEOUT_PER_TEST s] [PROPERTIES name value ...]): one ctest test per
# GoogleTest test suite of TARGET, named "<suite>" and run as TARGET --gtest_filter=<suite>.*
# in a process of its own. A process of a sanitizer build costs seconds to start, so a whole suite
# shares one; a failing suite's output names its failing tests (--gtest_brief shows only those).
# The suites are listed when ctest runs (the executable's --gtest_list_tests), like
# gtest_discover_tests' PRE_TEST mode; the list is kept until the executable changes.
# korvan_not_built_placeholder(TARGET): the program ctest runs in place of TARGET's tests while
# TARGET is not built, <binary dir>/TARGET_NOT_BUILT (the name gtest_discover_tests gives its
# placeholder test, and korvan_test_suites too): it says how to build TARGET and fails. As a
# program that is there, it keeps `ctest -N` after building only some test programs to one line
# per program not built, where ctest would list every place it looked for a missing one.
function(korvan_not_built_placeholder target)
  set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${target}_NOT_BUILT)
  set(told "${target} is not built: cmake --build ${PROJECT_BINARY_DIR} --target ${target}")
  file(WRITE ${placeholder} "#!/bin/sh\necho \"${told}\" >&2\nexit 1\n")
  file(CHMOD ${placeholder} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                        WORLD_EXECUTE)
endfunction()

function(korvan_test_suites target)
  cmake_parse_arguments(ARG "" "TIMEOUT_PER_TEST" "PROPERTIES" ${ARGN})
  # The limit guards against a hang, not against a slow machine: under a CPU hog beside other
  # builds one test of 15 s of processor time took 324 s.
  if(NOT ARG_TIMEOUT_PER_TEST)
    set(ARG_TIMEOUT_PER_TEST 600)
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  # The properties as one escaped list, handed to the discovery script.
  set(properties "")
  foreach(word IN LISTS ARG_PROPERTIES)
    string(APPEND properties " [==[${word}]==]")
  endforeach()
  file(GENERATE OUTPUT ${include_file} CONTENT
"include([==[${PROJECT_SOURCE_DIR}/cmake/KorvanTestSuitesDiscover.cmake]==])
korvan_discover_suites([==[$<TARGET_FILE:${target}>]==] [==[${list_file}]==] ${ARG_TIMEOUT_PER_TEST}${properties})
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  korvan_not_built_placeholder(${target})
endfunction()
