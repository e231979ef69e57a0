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

# What the desktop's opener would take for no document: launchers, packages, installers and
# scripts by name (with plain text in them, so that the name alone refuses them), names with an
# invisible tail, files without an extension, links named as documents that lead to a launcher
# or a script, and a file named as a document whose content is a script.
foreach(name x.kdelnk x.jnlp x.rpm x.udeb x.flatpakref x.flatpak x.snap x.ksh x.tcsh x.fish x.pm x.py3 x.command
        x.url x.msp x.appref-ms x.oxt x.xpi)
    file(WRITE "${profile}/data/docs/${name}" "notes\n")
endforeach()
string(ASCII 194 160 nbsp)
string(ASCII 226 128 139 zwsp)
string(ASCII 127 del)
file(WRITE "${profile}/data/docs/nbsp.sh${nbsp}" "${script}")
file(WRITE "${profile}/data/docs/zwsp.sh${zwsp}" "${script}")
file(WRITE ${profile}/data/docs/entry "${launcher}")
file(WRITE ${profile}/data/docs/elf "${del}ELF\x02\x01\x01")
file(WRITE ${profile}/data/docs/mz "MZ\x90\x03")
file(WRITE ${profile}/data/docs/script "${script}")
file(WRITE ${profile}/data/docs/notes "notes\n")
file(WRITE ${profile}/data/docs/launcher.desktop "${launcher}")
file(CREATE_LINK ${profile}/data/docs/launcher.desktop ${profile}/data/docs/doc.txt SYMBOLIC)
file(CREATE_LINK ${profile}/data/docs/s.sh ${profile}/data/docs/doc.pdf SYMBOLIC)
file(WRITE ${profile}/data/docs/fake.pdf "${script}")
# A link named otherwise that leads to a document: the document itself reaches the opener.
file(WRITE ${profile}/data/docs/linked.pdf "%PDF-1.4\n%%EOF\n")
file(CREATE_LINK ${profile}/data/docs/linked.pdf ${profile}/data/docs/shortcut.txt SYMBOLIC)
