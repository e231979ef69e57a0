# cmake -DROOT=folder -P launch-prepare.cmake: a fresh profile for the detached-start page.
file(REMOVE_RECURSE ${ROOT})
set(profile ${ROOT}/profile)
set(tool ${profile}/suite/videre6/addons/tool)

# A script named as a program, listed, below the add-ons; the same script where nothing is trusted.
set(script "#!/bin/sh\ntouch \"$0.ran\"\n")
foreach(place ${tool}/tool.exe ${profile}/data/elsewhere/tool.exe)
    file(WRITE ${place} "${script}")
    file(CHMOD ${place} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
file(SHA256 ${tool}/tool.exe digest)
file(WRITE ${profile}/suite/videre6/data/verify_hash.dat "tool.exe;${digest}\n")

# A link to a file whose name the launch gate would read as the listed program.
set(impostor "${profile}/data/..\\suite\\videre6\\addons\\tool\\tool.exe")
file(WRITE ${impostor} "#!/bin/sh\ntouch MARK\n")
file(CHMOD ${impostor} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(CREATE_LINK ${impostor} ${profile}/data/hop.exe SYMBOLIC)
