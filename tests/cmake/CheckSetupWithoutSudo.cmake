# scripts/setup run by an ordinary user on a machine without sudo (a minimal Debian 12 has none):
# asked for a package that is not installed, it names what to run as root, installs nothing and
# fails. The user's PATH holds only the commands the script needs; as root the script is run as
# the user nobody. The script runs as a copy in a scratch folder of its own under /tmp, which
# every user may enter: the checkout may lie where only its owner can (a home folder, a folder
# made by mktemp -d). Run with -DROOT=<source folder> -P.
set(tools dpkg-query grep id)
foreach(tool ${tools})
  find_program(found_${tool} ${tool} REQUIRED)
endforeach()
find_program(bash bash REQUIRED)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(as_user "")
if(uid STREQUAL "0")
  find_program(setpriv setpriv REQUIRED)
  set(as_user ${setpriv} --reuid=65534 --regid=65534 --clear-groups)
endif()
execute_process(COMMAND mktemp -d /tmp/korvan-setup-without-sudo.XXXXXX OUTPUT_VARIABLE WORK
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD "${WORK}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                           WORLD_READ WORLD_EXECUTE)
file(MAKE_DIRECTORY "${WORK}/bin")
file(COPY "${ROOT}/scripts/setup" DESTINATION "${WORK}")
foreach(tool ${tools})
  file(CREATE_LINK "${found_${tool}}" "${WORK}/bin/${tool}" SYMBOLIC)
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env PATH=${WORK}/bin ${as_user} ${bash} ${WORK}/setup
                        korvan-no-such-package
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE told)
file(REMOVE_RECURSE "${WORK}")
if(NOT status EQUAL 1)
  message(FATAL_ERROR "scripts/setup ended with ${status}, not 1:\n${out}${told}")
endif()
foreach(expected "setup: there is no sudo; run as root, then this again:"
                 "apt-get update && apt-get install -y --no-install-recommends korvan-no-such-package")
  string(FIND "${told}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "scripts/setup did not say \"${expected}\":\n${out}${told}")
  endif()
endforeach()
