# Small helpers shared by every folder of the build.

# Adds every direct subfolder of DIR that has a CMakeLists.txt, in name order.
function(vantro_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# vantro_add_gtest(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [WHOLE] [LABELS l] [TIMEOUT s])
# One test executable. Each TEST becomes its own ctest entry, unless WHOLE is given, in which
# case the executable is one ctest entry (for suites that share an expensive fixture). In the
# Windows build every executable is one entry, so Wine starts once per executable.
function(vantro_add_gtest name)
  cmake_parse_arguments(T "WHOLE" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(env "VANTRO_BUILD_DIR=${CMAKE_BINARY_DIR}" "VANTRO_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "LC_ALL=C.UTF-8")
  if(T_WHOLE OR WIN32)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}" LABELS "${T_LABELS}")
  else()
    # CMake 3.25 flattens list-valued properties of discovered tests, so ENVIRONMENT would keep
    # only its first entry: the environment also travels through the test launcher.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${env}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}" LABELS "${T_LABELS}")
  endif()
endfunction()
