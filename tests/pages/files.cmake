# FileSystem from a real page: a profile prepared with a suite, a listed script below its
# add-ons and documents, and a recording "xdg-open" first on the PATH.
dz_page_test(files files.html PREPARE files-prepare.cmake ENVIRONMENT "PATH={root}/bin:$ENV{PATH}")
# Every member that takes a local path, handed it with "\" between the folders.
dz_page_test(spelling "{server}/spelling.html" SERVE TIMEOUT 60 PREPARE spelling-prepare.cmake
    ENVIRONMENT "PATH={root}/bin:$ENV{PATH}")
