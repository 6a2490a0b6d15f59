# The Windows build (cmake/mingw-w64-posix.cmake): only what builds there so far, from the
# same sources as the Linux build. Third-party code comes from Debian's packages.

add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
# The programs carry the C++ runtime inside, so Wine needs no DLLs of the compiler.
add_link_options(-static)

find_package(Threads REQUIRED)

# GoogleTest, built from the sources of Debian's googletest package.
set(VANTRO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "Sources of GoogleTest")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VANTRO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

enable_testing()
include(cmake/Vantro.cmake)
include(cmake/Win32ThirdParty.cmake)

add_library(vantro_platform INTERFACE)
target_include_directories(vantro_platform INTERFACE ${CMAKE_SOURCE_DIR})
foreach(part error time text registry config shell loader ui process cabinet inf shellwindows resources com
             registrar sharedcounter)
  add_subdirectory(platform/${part})
endforeach()
# The catalogue's file locks and the file identity of its kept connections.
add_subdirectory(platform/filelock)
add_subdirectory(platform/fileid)
# Windows, the status bar, visual styles and the link control.
foreach(part window theme hyperlink)
  add_subdirectory(platform/${part})
endforeach()
# HTTP, the download binding, the XML document and the HTML reader, cookies.
foreach(part http urlmon xml browser)
  add_subdirectory(platform/${part})
endforeach()
# The pattern syntax of the shop catalogue: our own code on both builds.
add_subdirectory(platform/atlregex)
include(addon/resources/Win32.cmake)
add_subdirectory(updater)
add_subdirectory(addon)
add_subdirectory(tests/support)
add_subdirectory(host/testhost)
add_subdirectory(tests/platform)
add_subdirectory(tests/com)
add_subdirectory(tests/catalogue)
add_subdirectory(tests/xml)
add_subdirectory(tests/win32)
add_subdirectory(tests/net)
