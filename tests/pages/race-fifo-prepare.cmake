# cmake -DROOT=folder -P race-fifo-prepare.cmake: a profile, and a named pipe beside it.
file(REMOVE_RECURSE ${ROOT})
file(MAKE_DIRECTORY ${ROOT}/profile/data)
execute_process(COMMAND mkfifo ${ROOT}/pipe RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot make the pipe ${ROOT}/pipe")
endif()
