# cmake -DROOT=folder -P race-outside-check.cmake: nothing was written in the folder outside that a
# second process swapped links to.
file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE ${ROOT}/outside ${ROOT}/outside/*)
if(left)
    list(LENGTH left count)
    list(SUBLIST left 0 5 some)
    message(FATAL_ERROR "${count} written outside the folder written to: ${some}")
endif()
