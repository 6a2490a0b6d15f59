# The price services read their answers with the XML stand-in (libxml2 and libcurl).
target_link_libraries(vantro_addon PUBLIC vantro_platform_xml)
