# Windows, web views and skins, in the real host.
dz_page_test(views views.html)
dz_page_test(skin skin.html)
dz_page_test(views_origins "{server}/views-origins.html?other={other}" SERVE)
