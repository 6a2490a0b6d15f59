# The catalogue store: SQLite for the database, libcurl for the downloads.
pkg_check_modules(VANTRO_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(VANTRO_CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(vantro_addon PUBLIC PkgConfig::VANTRO_SQLITE PkgConfig::VANTRO_CURL)
