# Unity builds for the sanitizer builds (the dev and tsan presets): each target's sources compiled
# in batches of KORVAN_UNITY_BATCH_SIZE, each batch one translation unit. Most of those builds'
# time goes into code generation of unoptimised, instrumented code, and every test file
# instantiates the same GoogleTest and standard library templates again; a batch does that once.
# The release preset keeps one unit per source, so that its build still compiles every source
# alone and catches a missing include.
# A source with compile options of its own (korvan_light_optimisation's -O1 sources) is compiled
# alone by CMake and keeps its options. A source that cannot share a unit with others is marked
# SKIP_UNITY_BUILD_INCLUSION where its target is declared, with the reason beside it.
# Names private to one source (an anonymous namespace, static) must still differ from those of
# the other sources of its target, as they would in a batch.
# The test programs take larger batches (KORVAN_TEST_UNITY_BATCH_SIZE, set for the tests' folder):
# their sources are small beside the GoogleTest, standard library and helper templates that each
# instantiates again, and they are more than half of those builds' compile time. Sixteen a unit cut
# test_korvan_client's compile by an eighth against eight, compiled side by side.
option(KORVAN_UNITY "Compile each target's sources in batches (unity builds)" OFF)
set(KORVAN_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unit in a unity build")
set(KORVAN_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unit of a test program in a unity build")
if(KORVAN_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KORVAN_UNITY_BATCH_SIZE})
endif()
