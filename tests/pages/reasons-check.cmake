# cmake -DROOT=folder -P reasons-check.cmake, after reasons.html ran on ROOT/profile: each failure
# left its reason in the host's log.
file(READ ${ROOT}/profile/logs/host.log log)
foreach(expected
        "Tools.decompress [^\n]*/src/a.txt to [^\n]*/out failed: the file is no ZIP archive"
        "Tools.compress [^\n]*/src to [^\n]*/none/a.zip failed: the folder the archive goes in does not exist"
        "Tools.compress [^\n]*/src to [^\n]*/folder failed: a folder stands where the archive goes"
        "Tools.decompress [^\n]*/a.zip to [^\n]*/none/x/y failed: [^\n]+"
        "cannot read [^\n]*/failing/folder: Is a directory")
    if(NOT log MATCHES "${expected}")
        message(FATAL_ERROR "the log lacks '${expected}':\n${log}")
    endif()
endforeach()
