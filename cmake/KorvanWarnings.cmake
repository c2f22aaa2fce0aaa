# Warnings every target of the project is built with; KORVAN_WERROR turns them into errors.
option(KORVAN_WERROR "Treat warnings as errors" OFF)
add_library(korvan_warnings INTERFACE)
target_compile_options(korvan_warnings INTERFACE -Wall -Wextra)
if(KORVAN_WERROR)
  target_compile_options(korvan_warnings INTERFACE -Werror)
endif()
