# cmake -DROOT=folder -P cloud-prepare.cmake: a fresh profile with files for the cloud page.
file(REMOVE_RECURSE ${ROOT})
file(WRITE ${ROOT}/profile/data/upload/report.txt "a report for the cloud\n")
file(WRITE ${ROOT}/profile/data/upload/notes/one.txt "1234567890")
# Large enough to be still on its way when the page closes.
string(REPEAT "0123456789abcdef" 65536 block)
foreach(i RANGE 15)
    file(APPEND ${ROOT}/profile/data/large.bin "${block}")
endforeach()
