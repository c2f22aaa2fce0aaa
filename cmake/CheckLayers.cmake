# Checks that the includes of a layered source tree run only downward; run as a script:
#   cmake -DROOT=<folder holding the layer folders> -DPREFIX=<include prefix of ROOT>
#         -DRULES=<rules file> [-DKNOWN=<file of include lines still waiting to be turned>] -P CheckLayers.cmake
# The rules file has one line per folder: the folder, then the folders it may include; a folder
# may also include whatever those may include, and its own files. "*" lets a folder include
# everything. A file in a folder without a line, or an include of a folder the file's layer may
# not reach, is an error naming the file, the line and the include.
# KNOWN lists "file -> include" pairs that are tolerated for now; an entry that no longer occurs
# is an error too, so that the list only ever shrinks.
cmake_minimum_required(VERSION 3.25)
foreach(var ROOT PREFIX RULES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckLayers: ${var} is not set")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/KorvanLayerRules.cmake)
korvan_layer_reach(${RULES})
set(folders ${korvan_layer_folders})

set(known "")
if(DEFINED KNOWN AND EXISTS ${KNOWN})
  file(STRINGS ${KNOWN} known REGEX "^[^#]")
endif()
set(seen_known "")
set(faults "")
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/*.h ${ROOT}/*.cpp)
list(SORT sources)
foreach(source IN LISTS sources)
  get_filename_component(folder ${source} DIRECTORY)
  if(NOT folder IN_LIST folders)
    list(APPEND faults "${source}: its folder '${folder}' has no line in the layer rules")
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"${PREFIX}/")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"${PREFIX}/([^\"]*)\".*$" "\\1" target "${include}")
    get_filename_component(target_folder ${target} DIRECTORY)
    if(target_folder IN_LIST korvan_reach_${folder})
      continue()
    endif()
    if("${source} -> ${target}" IN_LIST known)
      list(APPEND seen_known "${source} -> ${target}")
      continue()
    endif()
    list(APPEND faults "${source} includes ${PREFIX}/${target}: '${folder}' may not include '${target_folder}'")
  endforeach()
endforeach()
foreach(entry IN LISTS known)
  if(NOT entry IN_LIST seen_known)
    list(APPEND faults "'${entry}' is listed as waiting but no longer occurs: take it off the list")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes that run against the layers:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "The includes of ${count} files run downward")
