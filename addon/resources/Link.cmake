# The module's resources travel beside it: build/lib/resources next to libvantro.so.
set(vantro_resource_out ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/resources)
file(GLOB vantro_string_tables ${CMAKE_CURRENT_LIST_DIR}/strings.*.txt)
add_custom_target(vantro_resources ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vantro_resource_out}
  COMMAND ${CMAKE_COMMAND} -E copy ${vantro_string_tables} ${vantro_resource_out}/
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_CURRENT_LIST_DIR}/icons ${vantro_resource_out}/icons
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_CURRENT_LIST_DIR}/html ${vantro_resource_out}/html
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_CURRENT_LIST_DIR}/registry ${vantro_resource_out}/registry
  COMMENT "Copying the module's resources")
add_dependencies(vantro_addon vantro_resources)
