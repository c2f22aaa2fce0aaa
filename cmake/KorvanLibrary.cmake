# korvan_library(NAME DEPS lib...): the static library of one src/ folder, from every source in it.
# Headers are included as "<folder>/<file>.h" from src/.
function(korvan_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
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
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE korvan_warnings ${ARG_PRIVATE_DEPS})
endfunction()

# korvan_test(LIB [DEPS ...]): one GoogleTest executable, test_LIB, from tests/LIB/*.cpp.
function(korvan_test lib)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources OR NOT TARGET ${lib})
    return()
  endif()
  add_executable(test_${lib} ${sources})
  target_include_directories(test_${lib} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${lib} PRIVATE ${lib} ${ARG_DEPS} korvan_warnings GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${lib} PRIVATE
    KORVAN_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    KORVAN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Leaks inside system libraries (the session bus that the window system opens) are not ours.
  korvan_test_suites(test_${lib} PROPERTIES
                     ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
endfunction()

# korvan_bench(NAME LIBS ...): one Google Benchmark program from bench/NAME.cpp.
function(korvan_bench name)
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(bench_${name} PRIVATE ${ARGN} korvan_warnings benchmark::benchmark benchmark::benchmark_main)
endfunction()
