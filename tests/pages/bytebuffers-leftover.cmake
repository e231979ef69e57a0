# cmake -DPEER=shmpeer -DNAME=name -DWANT=left|gone -P bytebuffers-leftover.cmake: with "left",
# leaves a block of that name behind a process that was killed; with "gone", checks that the
# block is no longer there. Any host that starts removes such blocks, one of another build on the
# machine too, so a block that went before it was seen is left again, a few times at most.
if(WANT STREQUAL "left")
    foreach(attempt RANGE 9)
        execute_process(COMMAND ${PEER} die ${NAME})
        execute_process(COMMAND ${PEER} exists ${NAME} RESULT_VARIABLE status)
        if(status EQUAL 0)
            break()
        endif()
    endforeach()
else()
    execute_process(COMMAND ${PEER} exists ${NAME} RESULT_VARIABLE status)
endif()
if(WANT STREQUAL "left" AND NOT status EQUAL 0)
    message(FATAL_ERROR "no block ${NAME} was left")
elseif(WANT STREQUAL "gone" AND status EQUAL 0)
    message(FATAL_ERROR "the block ${NAME} of a dead process is still there")
endif()
