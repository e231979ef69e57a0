# cmake -DROOT=folder -P race-sync-prepare.cmake: a cloud folder kept/ with 50 files below sub/ to
# bring back to the local folder, and an empty folder outside.
file(REMOVE_RECURSE ${ROOT})
file(MAKE_DIRECTORY ${ROOT}/profile/data ${ROOT}/local ${ROOT}/outside)
foreach(i RANGE 49)
    file(WRITE ${ROOT}/profile/cloud/kept/sub/f${i} "item ${i}\n")
endforeach()
