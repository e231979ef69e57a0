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
# Listed too: one that writes down the descriptors it was started with, and one that runs until
# the folder its argument names appears.
file(WRITE ${tool}/fds.exe "#!/bin/sh\nexec ls -l /proc/self/fd > \"$0.list\"\n")
file(WRITE ${tool}/wait.exe "#!/bin/sh\nwhile [ ! -e \"$1\" ]; do sleep 0.05; done\n")
set(listed "")
foreach(name tool fds wait)
    file(CHMOD ${tool}/${name}.exe PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    file(SHA256 ${tool}/${name}.exe digest)
    string(APPEND listed "${name}.exe;${digest}\n")
endforeach()
file(WRITE ${profile}/suite/videre6/data/verify_hash.dat "${listed}")

# The desktop's opener on the PATH: it writes down the descriptors it was started with.
file(WRITE ${profile}/data/bin/xdg-open "#!/bin/sh\nexec ls -l /proc/self/fd > \"$0.list\"\n")
file(CHMOD ${profile}/data/bin/xdg-open PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# A link to a file whose name the launch gate would read as the listed program.
set(impostor "${profile}/data/..\\suite\\videre6\\addons\\tool\\tool.exe")
file(WRITE ${impostor} "#!/bin/sh\ntouch MARK\n")
file(CHMOD ${impostor} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(CREATE_LINK ${impostor} ${profile}/data/hop.exe SYMBOLIC)
