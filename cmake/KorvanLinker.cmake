# The linker: mold where it is installed (scripts/setup installs it), else LLVM's lld, else the
# compiler's own. A test program of the sanitizer builds links the whole client; GNU ld takes tens
# of seconds for each on one core, the others a fraction of that on every core there is.
# KORVAN_LINKER names one (mold, lld, bfd, gold) or leaves the choice to the build (empty).
set(KORVAN_LINKER "" CACHE STRING "Linker the compiler driver uses (mold, lld, bfd or gold; empty: the fastest installed)")
include(CheckLinkerFlag)
if(KORVAN_LINKER)
  set(korvan_linker_candidates ${KORVAN_LINKER})
else()
  set(korvan_linker_candidates mold lld)
endif()
foreach(linker IN LISTS korvan_linker_candidates)
  check_linker_flag(CXX -fuse-ld=${linker} KORVAN_LINKER_${linker}_WORKS)
  if(KORVAN_LINKER_${linker}_WORKS)
    add_link_options(-fuse-ld=${linker})
    message(STATUS "Linking with ${linker}")
    break()
  elseif(KORVAN_LINKER)
    message(FATAL_ERROR "KORVAN_LINKER=${KORVAN_LINKER}: the compiler cannot link with it")
  endif()
endforeach()
