# The Windows build of the add-on (addon_sources from addon/CMakeLists.txt): Vantro.dll, the
# add-on's library behind the five exported functions of Vantro.def, with the module's
# resources compiled in.
add_library(vantro_addon STATIC ${addon_sources})
target_include_directories(vantro_addon PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vantro_addon PUBLIC vantro_platform vantro_platform_atlregex
                      vantro_sqlite3 vantro_boost_regex Threads::Threads)
# The catalogue's tests take the add-on's library under the catalogue's name.
add_library(vantro_catalogue INTERFACE)
target_link_libraries(vantro_catalogue INTERFACE vantro_addon)

add_library(vantro SHARED ${CMAKE_CURRENT_SOURCE_DIR}/core/module/Exports.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/core/module/Vantro.def)
target_link_libraries(vantro PRIVATE vantro_addon vantro_resources_win32)
set_target_properties(vantro PROPERTIES OUTPUT_NAME Vantro PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
