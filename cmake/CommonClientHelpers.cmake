# cc_test(NAME SOURCES src... [LIBS lib...])
# One test executable per test file group, registered with CTest through
# gtest_discover_tests so every case shows up by name.
function(cc_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    COMMON_CLIENT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()

# cc_bench(NAME SOURCES src... [LIBS lib...])
function(cc_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# cc_strict_warnings(TARGET...): the strict warning set on the targets' own
# sources, as errors under COMMON_CLIENT_WERROR.
function(cc_strict_warnings)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE
      -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-qual -Woverloaded-virtual
      -Wnull-dereference -Wformat-security -Wimplicit-fallthrough -Wmissing-declarations -Wundef
      -Wconversion -Wsign-conversion)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wduplicated-cond -Wlogical-op)
    endif()
    if(COMMON_CLIENT_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
      # GCC's flow analysis is unreliable on sanitizer-instrumented code: it
      # reports uninitialised reads inside std::regex and std::function.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT COMMON_CLIENT_SANITIZE STREQUAL "")
        target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
      endif()
    endif()
  endforeach()
endfunction()

# cc_strict_warnings_in(DIR...): cc_strict_warnings on every compiled target
# that the folders define, so a new library there gets the set too.
function(cc_strict_warnings_in)
  foreach(dir IN LISTS ARGN)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        cc_strict_warnings(${target})
      endif()
    endforeach()
  endforeach()
endfunction()
