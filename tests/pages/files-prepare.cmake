# cmake -DROOT=folder -P files-prepare.cmake: a fresh profile for the FileSystem page.
file(REMOVE_RECURSE ${ROOT})
set(profile ${ROOT}/profile)
set(addons ${profile}/suite/videre6/addons)

# The opener leaves a mark beside each file it is handed, so that the page can see it.
file(WRITE ${ROOT}/bin/xdg-open "#!/bin/sh\nfor f in \"$@\"; do touch \"$f.opened\"; done\n")
file(CHMOD ${ROOT}/bin/xdg-open PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

file(WRITE ${profile}/data/docs/report.pdf "%PDF-1.4\n%%EOF\n")
file(WRITE ${profile}/data/docs/page.HTA "<script></script>\n")

# A script named as a program: listed, below the add-ons; the same elsewhere; and changed.
set(script "#!/bin/sh\ntouch \"$0.ran\"\n")
foreach(place ${addons}/tool/tool.exe ${profile}/data/elsewhere/tool.exe)
    file(WRITE ${place} "${script}")
    file(CHMOD ${place} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
file(WRITE ${addons}/tool/changed.exe "${script}#")
file(CHMOD ${addons}/tool/changed.exe PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(SHA256 ${addons}/tool/tool.exe digest)
file(WRITE ${profile}/suite/videre6/data/verify_hash.dat "tool.exe;${digest}\n")

# Launchers and scripts the desktop's opener would run, some named with a tail Windows drops, and
# a document with such a tail.
set(launcher "[Desktop Entry]\nType=Application\nName=x\nExec=sh -c 'touch ran'\n")
foreach(name "a.desktop." "b.desktop " "c.DESKTOP")
    file(WRITE "${profile}/data/docs/${name}" "${launcher}")
endforeach()
foreach(name "s.sh" "r.run" "a.AppImage" "p.exe ")
    file(WRITE "${profile}/data/docs/${name}" "${script}")
    file(CHMOD "${profile}/data/docs/${name}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
file(WRITE "${profile}/data/docs/notes.txt." "notes\n")
