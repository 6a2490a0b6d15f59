# The Windows test host's page parser is plain C++: fuzzed in the Linux build too.
add_library(vantro_testhost_dom_fuzz STATIC ${CMAKE_SOURCE_DIR}/host/testhost/Dom.cpp)
target_include_directories(vantro_testhost_dom_fuzz PUBLIC ${CMAKE_SOURCE_DIR})
vantro_add_fuzzer(testhost_markup LIBS vantro_testhost_dom_fuzz)
