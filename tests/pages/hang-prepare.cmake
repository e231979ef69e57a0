# cmake -DROOT=folder -P hang-prepare.cmake: a sparse file of a terabyte, which takes no room.
file(REMOVE_RECURSE ${ROOT})
file(MAKE_DIRECTORY ${ROOT})
execute_process(COMMAND truncate -s 1T ${ROOT}/huge.bin RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot make ${ROOT}/huge.bin")
endif()
