# cmake -DPEER=shmpeer -DNAME=name -DWANT=left|gone -P bytebuffers-leftover.cmake: with "left",
# leaves a block of that name behind a process that was killed; with "gone", checks that the
# block is no longer there.
if(WANT STREQUAL "left")
    execute_process(COMMAND ${PEER} die ${NAME})
endif()
execute_process(COMMAND ${PEER} exists ${NAME} RESULT_VARIABLE status)
if(WANT STREQUAL "left" AND NOT status EQUAL 0)
    message(FATAL_ERROR "no block ${NAME} was left")
elseif(WANT STREQUAL "gone" AND status EQUAL 0)
    message(FATAL_ERROR "the block ${NAME} of a dead process is still there")
endif()
