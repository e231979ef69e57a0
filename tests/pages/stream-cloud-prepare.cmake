# cmake -DROOT=folder -P stream-cloud-prepare.cmake: a fresh profile with folders to measure and
# files to upload.
file(REMOVE_RECURSE ${ROOT})
foreach(i RANGE 9)
    string(REPEAT "x" ${i} body)
    file(WRITE ${ROOT}/profile/data/sizes/folder${i}/file.txt "${body}")
endforeach()
foreach(i RANGE 2)
    file(WRITE ${ROOT}/profile/data/upload/file${i}.txt "upload ${i}\n")
endforeach()
