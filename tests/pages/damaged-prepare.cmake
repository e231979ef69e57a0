# cmake -DROOT=folder -P damaged-prepare.cmake: a profile whose files the host writes back are
# damaged, each as a text editor may leave it. A copy of each waits in ROOT/expected.
file(REMOVE_RECURSE ${ROOT})
set(account.json "{\"tier\": 20, \"user\": {\"userId\": \"u-7\"},}\n")
set(apps.json "{\"collected\": [\"translate&open\"")
set(cloud-sync.json "[{\"folderPath\": \"/home/u/photos\"} {\"folderPath\": \"/home/u/music\"}]")
set(registry.json "{\"HKEY_USERS/u\": {\"Software\": {}}\n")
set(settings/Tollbrix/Office.conf "[6.0]\nCommon\\plugins\\theme=dark\nnot a setting\n")
# Nothing writes this one back: it is still damaged when the host starts again.
set(settings/Keep/untouched.ini "[General]\nkeep=1\nnot a setting\n")
foreach(name account.json apps.json cloud-sync.json registry.json settings/Tollbrix/Office.conf
        settings/Keep/untouched.ini)
    file(WRITE ${ROOT}/profile/${name} "${${name}}")
    file(WRITE ${ROOT}/expected/${name} "${${name}}")
endforeach()
