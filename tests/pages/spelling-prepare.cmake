# cmake -DROOT=folder -P spelling-prepare.cmake: the FileSystem page's profile, with a folder of
# files for the spelling page to name with "\".
include(${CMAKE_CURRENT_LIST_DIR}/files-prepare.cmake)
set(work ${ROOT}/profile/data/w)
file(WRITE ${work}/docs/report.pdf "%PDF-1.4\n%%EOF\n")
file(WRITE ${work}/pre.ini "[General]\nk=from the file\n")
file(MAKE_DIRECTORY ${work}/pics)
