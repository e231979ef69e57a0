# cmake -DROOT=folder -P race-prepare.cmake: a profile whose registry holds a known text.
file(REMOVE_RECURSE ${ROOT})
file(WRITE ${ROOT}/profile/registry.json "kept\n")
file(MAKE_DIRECTORY ${ROOT}/profile/data)
