# scripts/setup run by an ordinary user on a machine without sudo (a minimal Debian 12 has none):
# asked for a package that is not installed, it names what to run as root, installs nothing and
# fails. The user's PATH holds only the commands the script needs; as root the script is run as
# the user nobody. Run with -DROOT=<source folder> -DWORK=<a scratch folder> -P.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/bin")
foreach(tool dpkg-query grep id)
  find_program(found_${tool} ${tool} REQUIRED)
  file(CREATE_LINK "${found_${tool}}" "${WORK}/bin/${tool}" SYMBOLIC)
endforeach()
find_program(bash bash REQUIRED)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(as_user "")
if(uid STREQUAL "0")
  find_program(setpriv setpriv REQUIRED)
  set(as_user ${setpriv} --reuid=65534 --regid=65534 --clear-groups)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env PATH=${WORK}/bin ${as_user} ${bash} ${ROOT}/scripts/setup
                        korvan-no-such-package
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE told)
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
