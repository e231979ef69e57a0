# cmake -DROOT=folder -P race-zip-check.cmake: nothing was written outside the folder extracted to.
file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE ${ROOT}/outside ${ROOT}/outside/*)
if(left)
    list(LENGTH left count)
    list(SUBLIST left 0 5 some)
    message(FATAL_ERROR "${count} written outside the folder extracted to: ${some}")
endif()
