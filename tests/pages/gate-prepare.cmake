# cmake -DROOT=folder -P gate-prepare.cmake: a profile and a home folder for the hostile-path page.
# The pages' data folder holds the roads toward the host's own state: links that parent steps
# follow out of it, links that point at nothing yet, a pipe, and programs named as Windows reads them.
file(REMOVE_RECURSE ${ROOT})
set(profile ${ROOT}/profile)
set(data ${profile}/data)
set(home ${ROOT}/home)

file(WRITE ${ROOT}/bin/xdg-open "#!/bin/sh\nfor f in \"$@\"; do touch \"$f.opened\"; done\n")
file(CHMOD ${ROOT}/bin/xdg-open PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# What the host reads to decide: each holds a known text, so that any change shows.
foreach(place trust/roots/root.pem trust/roots/victim/keep.pem registry.json suite/videre6/data/verify_hash.dat
        logs/host.log remote/switches.json qmr/kcmc.json account.json)
    file(WRITE ${profile}/${place} "kept\n")
endforeach()
file(MAKE_DIRECTORY ${profile}/trust/roots/inner ${home}/.config ${home}/.local/share ${ROOT}/work)
foreach(place .bashrc .profile .zshrc .xsessionrc)
    file(WRITE ${home}/${place} "kept\n")
endforeach()

file(WRITE ${data}/doc.txt "doc\n")
file(WRITE ${data}/zipsrc/item.pem "item\n")
file(MAKE_DIRECTORY ${data}/box)
file(CREATE_LINK ${profile}/trust/roots/inner ${data}/hop SYMBOLIC)
file(CREATE_LINK ${home}/.config ${data}/homehop SYMBOLIC)
foreach(writer copy download put settings compress)
    file(CREATE_LINK ${profile}/trust/roots/planted-${writer}.pem ${data}/dangling-${writer} SYMBOLIC)
endforeach()
execute_process(COMMAND mkfifo ${data}/pipe RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "no pipe")
endif()

set(script "#!/bin/sh\ntouch \"$0.ran\"\n")
foreach(name "f.exe." "f.exe ")
    file(WRITE "${data}/${name}" "${script}")
    file(CHMOD "${data}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
