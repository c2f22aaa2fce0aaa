# libFuzzer targets (KORVAN_FUZZ=ON, clang only): every library is built with the fuzzer's coverage
# instrumentation, AddressSanitizer and UndefinedBehaviorSanitizer; fuzz/NAME.cpp becomes fuzz_NAME.
option(KORVAN_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)
# The clang sanitizer build (the dev preset) also links the fuzz targets against its own libraries, without
# the fuzzer's coverage instrumentation: they are compiled and linked there so that a change that breaks one
# is caught by the ordinary build, with no second build of every library; fuzzing itself is the fuzz preset's.
option(KORVAN_FUZZ_CHECK "Compile and link the fuzz targets in a clang sanitizer build (not for fuzzing)" OFF)
if(KORVAN_FUZZ_CHECK AND NOT KORVAN_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KORVAN_FUZZ_CHECK needs clang (libFuzzer comes with it)")
endif()
if(KORVAN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KORVAN_FUZZ needs clang (use the fuzz preset)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(KORVAN_FUZZING=1)
endif()

# korvan_fuzz(NAME LIBS ...): one libFuzzer program from fuzz/NAME.cpp.
function(korvan_fuzz name)
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
  target_link_libraries(fuzz_${name} PRIVATE ${ARGN} korvan_warnings)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()
