# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build (the dev preset).
option(KORVAN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(KORVAN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Executables are not position independent here: a sanitizer build's executable carries millions
  # of relative relocations (every check's source location), which a position-independent one
  # applies at each start, seconds of every test process.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
# Source paths in __FILE__ (the head of every log line) are relative to the source root, so that
# logs carry no build machine's folders; with ccache's base folder at the source root the same
# sources hit the cache from any checkout.
# ccache with a base folder hands the compiler paths relative to the build folder instead.
file(RELATIVE_PATH korvan_source_from_build ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/$" "" korvan_source_from_build "${korvan_source_from_build}")
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/= -fmacro-prefix-map=${korvan_source_from_build}/=)
# Debug information names the build folder as "." and the sources from it: ccache then leaves the
# build folder out of its key, so that every clone and worktree shares the same cached objects.
add_compile_options(-fdebug-prefix-map=${PROJECT_BINARY_DIR}=. -fdebug-prefix-map=${PROJECT_SOURCE_DIR}/=${korvan_source_from_build}/)
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Objects cached before the file names were made relative hold the old names: a namespace of
  # our own keeps them apart.
  # The test programs include a precompiled header (korvan_precompile_test_headers), which ccache
  # caches only when told that the header's file times and the compiler's time macros may be
  # ignored: the precompiled header's contents are hashed instead, and no source uses __DATE__.
  set(korvan_ccache env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NAMESPACE=korvan-relative-file-names
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${korvan_ccache})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${korvan_ccache})
  # clang writes the header's file times into a precompiled header and refuses one whose times
  # differ, as a cached one's do; ccache caches clang's precompiled headers only without them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
  endif()
endif()

# ThreadSanitizer (the tsan preset): for the test programs that start threads; it cannot be
# combined with AddressSanitizer.
option(KORVAN_TSAN "Build with ThreadSanitizer" OFF)
if(KORVAN_TSAN)
  if(KORVAN_SANITIZE)
    message(FATAL_ERROR "KORVAN_TSAN and KORVAN_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
