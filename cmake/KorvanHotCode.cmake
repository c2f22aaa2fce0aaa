# korvan_light_optimisation(TARGET SOURCES file...): the target's sources named compiled with -O1 in
# the Debug builds with sanitizers (the dev and tsan presets).
# The slow tests spend most of their time in a few places - the software renderers' spans and
# triangles, the HTML engine's tokenizer and layout, the font layer - which unoptimised code with
# AddressSanitizer runs many times slower than it need. Every sanitizer check stays as it is (the
# sanitizer options are the same for every source); only the rest of the build keeps -O0 for its
# debugging. A source listed here costs compile time on every change, so that only the sources
# where the tests' time goes are named. KORVAN_LIGHT_OPTIMISATION=OFF keeps every source at -O0.
option(KORVAN_LIGHT_OPTIMISATION "Compile the hot sources with -O1 in the sanitizer builds" ON)
function(korvan_light_optimisation target)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  if(NOT KORVAN_LIGHT_OPTIMISATION OR (NOT KORVAN_SANITIZE AND NOT KORVAN_TSAN))
    return()
  endif()
  set_property(SOURCE ${ARG_SOURCES} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
               $<$<CONFIG:Debug>:-O1>)
endfunction()
