# The catalogue store: SQLite for the database.
pkg_check_modules(VANTRO_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
target_link_libraries(vantro_addon PUBLIC PkgConfig::VANTRO_SQLITE)
