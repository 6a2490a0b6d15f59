# Third-party libraries of the Windows build, compiled here from the sources of Debian's own
# packages (scripts/win32-sources.sh fetches them once into a cache, which later configures
# reuse): SQLite as `vantro_sqlite3`, libxml2 (the HTML parser and XPath, nothing that reads
# files, the network or other character sets) as `vantro_libxml2`. Both are static. Boost.Regex
# and nlohmann-json are header-only: `vantro_boost_regex`, `vantro_nlohmann_json`.

set(VANTRO_WIN32_SOURCES "" CACHE PATH
    "Cache of the third-party sources for the Windows build (empty: ~/.cache/vantro/win32-sources)")
execute_process(
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/win32-sources.sh ${VANTRO_WIN32_SOURCES}
  OUTPUT_VARIABLE vantro_sources_out
  RESULT_VARIABLE vantro_sources_rc)
if(NOT vantro_sources_rc EQUAL 0)
  message(FATAL_ERROR "The third-party sources for the Windows build could not be had (scripts/win32-sources.sh)")
endif()
string(REGEX MATCH "sqlite3 ([^\n]*)" _ "${vantro_sources_out}")
set(VANTRO_SQLITE_AMALGAMATION ${CMAKE_MATCH_1})
string(REGEX MATCH "libxml2 ([^\n]*)" _ "${vantro_sources_out}")
set(VANTRO_LIBXML2_SOURCE ${CMAKE_MATCH_1})

# SQLite: the amalgamation, thread-safe as Debian builds it, without loadable extensions.
add_library(vantro_sqlite3 STATIC ${VANTRO_SQLITE_AMALGAMATION}/sqlite3.c)
target_include_directories(vantro_sqlite3 SYSTEM PUBLIC ${VANTRO_SQLITE_AMALGAMATION})
target_compile_definitions(vantro_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION
                           SQLITE_DEFAULT_FOREIGN_KEYS=0)
target_compile_options(vantro_sqlite3 PRIVATE -w)

# libxml2 with its own CMake files, as a static library in a scope of its own.
function(vantro_add_libxml2)
  set(BUILD_SHARED_LIBS OFF)
  foreach(feature C14N CATALOG DEBUG DOCB FTP HTTP ICONV ICU ISO8859X LEGACY LZMA MODULES PATTERN
                  PROGRAMS PYTHON READER REGEXPS SCHEMAS SCHEMATRON TESTS VALID WRITER XINCLUDE
                  XPTR ZLIB)
    set(LIBXML2_WITH_${feature} OFF CACHE BOOL "" FORCE)
  endforeach()
  foreach(feature HTML OUTPUT PUSH SAX1 THREADS TREE XPATH)
    set(LIBXML2_WITH_${feature} ON CACHE BOOL "" FORCE)
  endforeach()
  add_subdirectory(${VANTRO_LIBXML2_SOURCE} ${CMAKE_BINARY_DIR}/libxml2 EXCLUDE_FROM_ALL SYSTEM)
  target_compile_options(LibXml2 PRIVATE -w)
endfunction()
vantro_add_libxml2()
add_library(vantro_libxml2 INTERFACE)
target_link_libraries(vantro_libxml2 INTERFACE LibXml2)

# Header-only libraries, from Debian's packages for the host (libboost-regex-dev,
# nlohmann-json3-dev): each a folder with a link to its own headers alone, so that the cross
# compiler never sees the host's C library headers beside them.
function(vantro_host_headers target dir)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing (scripts/deps lists its package)")
  endif()
  set(folder ${CMAKE_BINARY_DIR}/host-headers/${target})
  file(MAKE_DIRECTORY ${folder})
  file(CREATE_LINK /usr/include/${dir} ${folder}/${dir} SYMBOLIC)
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${folder})
endfunction()
vantro_host_headers(vantro_boost_regex boost)
vantro_host_headers(vantro_nlohmann_json nlohmann)
