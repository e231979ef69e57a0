# cmake -DROOT=folder -P cloud-walks-prepare.cmake: a fresh profile with a folder of one file.
file(REMOVE_RECURSE ${ROOT})
file(WRITE ${ROOT}/profile/data/one/report.txt "a report\n")
