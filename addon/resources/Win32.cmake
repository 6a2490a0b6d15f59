# The Windows build: the module's resources compiled into an object library,
# vantro_resources_win32, for the DLL that carries them:
#     target_link_libraries(<the DLL> PRIVATE vantro_resources_win32)
# The resource script is written at build time from this folder's files
# (make_resource_script.py); its type library is built by widl from VantroLib.idl.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(VANTRO_WIDL NAMES x86_64-w64-mingw32-widl widl)
# widl needs the platform's .idl files (Debian's libwine-dev) and stdole2.tlb (libwine).
find_path(VANTRO_WINE_IDL_DIR oaidl.idl PATHS /usr/include/wine/wine/windows /usr/include/wine/windows
          NO_CMAKE_FIND_ROOT_PATH)
find_path(VANTRO_STDOLE2_DIR stdole2.tlb PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT VANTRO_WIDL OR NOT VANTRO_WINE_IDL_DIR OR NOT VANTRO_STDOLE2_DIR)
  message(FATAL_ERROR "The module's type library needs widl (mingw-w64-tools), oaidl.idl (libwine-dev) "
                      "and stdole2.tlb (libwine): ${VANTRO_WIDL} ${VANTRO_WINE_IDL_DIR} ${VANTRO_STDOLE2_DIR}")
endif()

set(vantro_res_src ${CMAKE_CURRENT_LIST_DIR})
set(vantro_res_out ${CMAKE_BINARY_DIR}/addon/resources)
file(STRINGS ${CMAKE_SOURCE_DIR}/addon/core/Version.h vantro_version_line REGEX "kAddonVersion\\[\\] = \"")
string(REGEX REPLACE ".*= \"([^\"]*)\".*" "\\1" vantro_version "${vantro_version_line}")

add_custom_command(OUTPUT ${vantro_res_out}/VantroLib.tlb
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vantro_res_out}
  COMMAND ${VANTRO_WIDL} --win64 -I ${VANTRO_WINE_IDL_DIR} -L ${VANTRO_STDOLE2_DIR} -t
          -o ${vantro_res_out}/VantroLib.tlb ${vantro_res_src}/VantroLib.idl
  DEPENDS ${vantro_res_src}/VantroLib.idl
  COMMENT "Building the module's type library")

file(GLOB_RECURSE vantro_res_inputs CONFIGURE_DEPENDS ${vantro_res_src}/strings.*.txt ${vantro_res_src}/icons/*
     ${vantro_res_src}/html/* ${vantro_res_src}/registry/*)
add_custom_command(OUTPUT ${vantro_res_out}/Vantro.rc
  COMMAND Python3::Interpreter ${vantro_res_src}/make_resource_script.py ${vantro_res_src}
          ${vantro_res_out}/VantroLib.tlb ${vantro_version} ${vantro_res_out}/Vantro.rc
  DEPENDS ${vantro_res_src}/make_resource_script.py ${vantro_res_inputs} ${vantro_res_out}/VantroLib.tlb
          ${CMAKE_SOURCE_DIR}/addon/core/Version.h
  COMMENT "Writing the module's resource script")

add_library(vantro_resources_win32 OBJECT ${vantro_res_out}/Vantro.rc)
