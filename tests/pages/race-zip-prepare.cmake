# cmake -DROOT=folder -P race-zip-prepare.cmake: a profile with a tree of 400 files below a/ to
# pack, the folder the page extracts to, and an empty folder outside the profile.
file(REMOVE_RECURSE ${ROOT})
file(WRITE ${ROOT}/profile/registry.json "kept\n")
file(MAKE_DIRECTORY ${ROOT}/profile/data/out ${ROOT}/outside)
foreach(i RANGE 399)
    file(WRITE ${ROOT}/profile/data/src/a/f${i} "item ${i}\n")
endforeach()
