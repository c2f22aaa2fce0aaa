# What a newcomer asks of the scripts before anything is installed or built: `scripts/run --help`
# prints the usage and builds nothing; `scripts/world` without a display, or with one that does not
# answer, says so and installs nothing. Stand-ins for dpkg-query (which scripts/setup asks first),
# apt-get, sudo and cmake (each noting its call, so that a script that went on installs and builds
# nothing here either) and xdotool (a display that does not answer) come first on the PATH.
# Run with -DROOT=<source folder> -DWORK=<scratch folder> -P.
find_program(bash bash REQUIRED)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/bin")
set(calls "${WORK}/calls.txt")
foreach(tool dpkg-query apt-get sudo cmake)
  file(WRITE "${WORK}/bin/${tool}" "#!/bin/sh\necho ${tool} >> '${calls}'\nexit 1\n")
endforeach()
file(WRITE "${WORK}/bin/xdotool" "#!/bin/sh\nexit 1\n")
foreach(tool dpkg-query apt-get sudo cmake xdotool)
  file(CHMOD "${WORK}/bin/${tool}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
set(path "${WORK}/bin:$ENV{PATH}")

function(check what expected_status expected_text)
  file(REMOVE "${calls}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PATH=${path} ${ARGN}
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE told)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "${what} ended with ${status}, not ${expected_status}:\n${out}${told}")
  endif()
  string(FIND "${out}${told}" "${expected_text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what} did not say \"${expected_text}\":\n${out}${told}")
  endif()
  if(EXISTS "${calls}")
    file(READ "${calls}" called)
    message(FATAL_ERROR "${what} ran before it stopped: ${called}")
  endif()
endfunction()

check("scripts/run --help" 0 "usage: scripts/run [SCRIPT]" ${bash} "${ROOT}/scripts/run" --help)
check("scripts/world without DISPLAY" 1 "world: no DISPLAY to show the client on"
      --unset=DISPLAY ${bash} "${ROOT}/scripts/world")
check("scripts/world on a display that does not answer" 1 "world: the display :93 does not answer"
      DISPLAY=:93 ${bash} "${ROOT}/scripts/world")
file(REMOVE_RECURSE "${WORK}")
