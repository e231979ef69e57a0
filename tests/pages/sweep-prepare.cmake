# cmake -DROOT=folder -P sweep-prepare.cmake: the folder the sweep page runs in, which is also its
# home, temporary and working folder, with a file that members may read, copy and remove, and an
# "xdg-open" first on the PATH that only records what it is handed.
file(REMOVE_RECURSE ${ROOT})
foreach(folder home tmp work profile config data cache)
    file(MAKE_DIRECTORY ${ROOT}/${folder})
endforeach()
file(MAKE_DIRECTORY ${ROOT}/runtime)
file(CHMOD ${ROOT}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE ${ROOT}/work/file.txt "sweep\n")
file(WRITE ${ROOT}/bin/xdg-open "#!/bin/sh\nprintf '%s\\n' \"$*\" >>\"${ROOT}/launches\"\n")
file(CHMOD ${ROOT}/bin/xdg-open PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
