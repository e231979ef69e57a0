# cmake -DROOT=folder -P long-work-prepare.cmake: a fresh profile with a sparse file of 20 GiB, whose
# digest takes seconds even read from holes.
file(REMOVE_RECURSE ${ROOT})
file(MAKE_DIRECTORY ${ROOT}/profile/data)
execute_process(COMMAND truncate -s 20G ${ROOT}/profile/data/sparse.bin RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cannot make the sparse file")
endif()
