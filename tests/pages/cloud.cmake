# The cloud objects from a real page, over the host's local cloud service.
dz_page_test(cloud cloud.html TIMEOUT 60 PREPARE cloud-prepare.cmake)
