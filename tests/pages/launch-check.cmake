# cmake -DROOT=folder -P launch-check.cmake: the programs the launch page started (a listed one,
# and the desktop's opener for an address) had standard input, output and error open, and
# nothing else of the host's (3 is the folder their listing reads).
set(open "")
foreach(list ${ROOT}/profile/suite/videre6/addons/tool/fds.exe.list ${ROOT}/profile/data/bin/xdg-open.list)
    file(STRINGS ${list} lines REGEX " -> ")
    foreach(line ${lines})
        string(REGEX MATCH "([0-9]+) -> (.*)$" entry "${line}")
        set(fd ${CMAKE_MATCH_1})
        if(NOT fd MATCHES "^[0-3]$")
            list(APPEND open "${entry}")
        endif()
    endforeach()
endforeach()
if(open)
    string(REPLACE ";" "\n" open "${open}")
    message(FATAL_ERROR "the started program held descriptors of the host:\n${open}")
endif()
