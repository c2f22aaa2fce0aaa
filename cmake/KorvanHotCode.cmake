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

# korvan_light_optimisation_of(TARGET): every source of the target with -O1 in the same builds,
# kept together in its unity batches (the options are the target's, not a source's). For the
# end-to-end test programs, whose own code - screenshots taken and compared pixel by pixel many
# times a second while a client plays - takes as much processor time as the client it drives
# when compiled without optimisation.
function(korvan_light_optimisation_of target)
  if(NOT KORVAN_LIGHT_OPTIMISATION OR (NOT KORVAN_SANITIZE AND NOT KORVAN_TSAN))
    return()
  endif()
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O1>)
endfunction()
