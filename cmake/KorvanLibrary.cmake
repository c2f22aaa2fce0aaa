# korvan_library(NAME [FOLDER dir] DEPS lib...): the static library of one src/ folder, from every
# source in it. With FOLDER, the library of that folder below the current one, from its own sources
# only: a folder inside it is a library of its own. Headers are included as "<folder>/<file>.h"
# from src/.
function(korvan_library name)
  cmake_parse_arguments(ARG "" "FOLDER" "DEPS;PRIVATE_DEPS" ${ARGN})
  if(DEFINED ARG_FOLDER)
    file(GLOB sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FOLDER}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FOLDER}/*.c)
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  # Every dependency must be a target already: a misspelt name or a library declared after its
  # user is an error here, not a silently missing link.
  foreach(dep IN LISTS ARG_DEPS)
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "korvan_library(${name}): dependency '${dep}' is not a target")
    endif()
  endforeach()
  if(NOT sources)
    # A folder without sources yet: a library of headers only, so that its users can name it.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  else()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE korvan_warnings ${ARG_PRIVATE_DEPS})
  endif()
  if(DEFINED ARG_FOLDER)
    set_property(TARGET ${name} PROPERTY KORVAN_FOLDER ${ARG_FOLDER})
  endif()
endfunction()

# korvan_layered_libraries(RULES file [LINK_CHECK test]): the libraries of one layered folder tree,
# every one that korvan_library made with FOLDER in the current directory, and its rules file (the
# format of KorvanLayerRules.cmake). A library that names one of the others as a dependency although its
# folder may not reach that one's folder is an error here. The test LINK_CHECK fails when a
# library's objects use a symbol that only one of the others outside its declared dependencies
# defines: with static archives such a use goes unseen until a program links both.
function(korvan_layered_libraries)
  cmake_parse_arguments(ARG "" "RULES;LINK_CHECK" "" ${ARGN})
  include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/KorvanLayerRules.cmake)
  korvan_layer_reach(${ARG_RULES})
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  set(libraries "")
  foreach(target IN LISTS targets)
    get_target_property(folder ${target} KORVAN_FOLDER)
    if(folder)
      list(APPEND libraries ${target})
    endif()
  endforeach()
  set(manifest "")
  foreach(lib IN LISTS libraries)
    get_target_property(folder ${lib} KORVAN_FOLDER)
    if(NOT folder IN_LIST korvan_layer_folders)
      message(FATAL_ERROR "${lib}: its folder '${folder}' has no line in the layer rules")
    endif()
    get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    set(layered "")
    foreach(dep IN LISTS deps)
      if(NOT dep IN_LIST libraries)
        continue()
      endif()
      get_target_property(dep_folder ${dep} KORVAN_FOLDER)
      if(NOT dep_folder IN_LIST korvan_reach_${folder})
        message(FATAL_ERROR "${lib} links ${dep}: '${folder}' may not use '${dep_folder}'")
      endif()
      string(APPEND layered ",${dep}")
    endforeach()
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      string(APPEND manifest "${lib}\t$<TARGET_FILE:${lib}>\t${layered}\n")
    endif()
  endforeach()
  if(NOT ARG_LINK_CHECK)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(manifest_file ${CMAKE_CURRENT_BINARY_DIR}/${ARG_LINK_CHECK}_libraries.txt)
  file(GENERATE OUTPUT ${manifest_file} CONTENT "${manifest}")
  add_test(NAME ${ARG_LINK_CHECK}
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_library_links.py
                   ${CMAKE_NM} ${manifest_file})
endfunction()

# korvan_precompile_test_headers(TARGET): GoogleTest's header, which every test file includes,
# precompiled once for the test program: parsing it is a large part of compiling a test file.
function(korvan_precompile_test_headers target)
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h>)
endfunction()

# korvan_test_paths(TARGET NAME VALUE ...): the macro KORVAN_<NAME> of TARGET's sources stands for
# the path VALUE, a C string. The compile line names only a call, korvan_build::<name>() (see
# tests/support/build_paths.h); the value goes into the one generated source tests/CMakeLists.txt
# writes from the global property KORVAN_BUILD_PATHS, so that no checkout's folder is on a test
# file's compile line.
function(korvan_test_paths target)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name value)
    string(TOLOWER ${name} function)
    target_compile_definitions(${target} PRIVATE "KORVAN_${name}=korvan_build::${function}()")
    get_property(defined GLOBAL PROPERTY KORVAN_BUILD_PATHS)
    if(NOT "${function}" IN_LIST defined)
      set_property(GLOBAL APPEND PROPERTY KORVAN_BUILD_PATHS ${function})
      set_property(GLOBAL PROPERTY KORVAN_BUILD_PATH_${function} "${value}")
    endif()
  endwhile()
  # Named through the include path, so that the precompiled header's source is the same in
  # every checkout too.
  target_precompile_headers(${target} PRIVATE <support/build_paths.h>)
  target_link_libraries(${target} PRIVATE korvan_build_paths)
endfunction()

# korvan_test(LIB [DEPS ...]): one GoogleTest executable, test_LIB, from tests/LIB/*.cpp.
function(korvan_test lib)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources OR NOT TARGET ${lib})
    return()
  endif()
  # tests/support/process_state_reset.cpp: each test starts from the process's own start-up state.
  add_executable(test_${lib} ${sources} ${PROJECT_SOURCE_DIR}/tests/support/process_state_reset.cpp)
  target_include_directories(test_${lib} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${lib} PRIVATE ${lib} ${ARG_DEPS} korvan_warnings GTest::gtest GTest::gmock GTest::gtest_main)
  korvan_precompile_test_headers(test_${lib})
  korvan_test_paths(test_${lib} FIXTURES_DIR "${PROJECT_SOURCE_DIR}/tests/fixtures" BINARY_DIR "${PROJECT_BINARY_DIR}")
  # Leaks inside system libraries (the session bus that the window system opens) are not ours.
  korvan_test_suites(test_${lib} PROPERTIES
                     ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
endfunction()

# korvan_bench(NAME LIBS ...): one Google Benchmark program from bench/NAME.cpp.
function(korvan_bench name)
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(bench_${name} PRIVATE ${ARGN} korvan_warnings benchmark::benchmark benchmark::benchmark_main)
endfunction()
