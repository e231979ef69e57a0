# cmake -DROOT=folder -P busy-prepare.cmake: a fresh profile with a large folder to archive and a
# large file to upload, both large enough to be still on their way when the page closes.
file(REMOVE_RECURSE ${ROOT})
string(REPEAT "0123456789abcdef" 65536 block)
foreach(i RANGE 15)
    file(WRITE ${ROOT}/profile/data/tree/part-${i}/a.bin "${block}")
    file(APPEND ${ROOT}/profile/data/large.bin "${block}")
    foreach(j RANGE 3)
        file(APPEND ${ROOT}/profile/data/tree/part-${i}/b.bin "${block}")
    endforeach()
endforeach()
