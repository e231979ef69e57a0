# cmake -DROOT=folder -P edges-prepare.cmake: a profile whose data folder holds an INI file that
# starts with a UTF-8 byte order mark, and a small file to copy.
# rm walks a folder at a time, as a tree deeper than one system call takes needs.
execute_process(COMMAND rm -rf ${ROOT})
string(ASCII 239 187 191 bom)
file(WRITE ${ROOT}/profile/data/bom.ini "${bom}old=1\n[s]\nk=2\n")
file(WRITE ${ROOT}/profile/data/doc.txt "a document\n")
