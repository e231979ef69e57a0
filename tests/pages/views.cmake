# Windows, web views and skins, in the real host.
dz_page_test(views views.html)
dz_page_test(skin skin.html)
dz_page_test(views_origins "{server}/views-origins.html?other={other}" SERVE)
# A page and its views have at most so many views open, and the host ends with all of them open.
dz_page_test(views_cap "{server}/views-cap.html" SERVE)
