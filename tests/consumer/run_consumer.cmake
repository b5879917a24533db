# cmake -P script: installs the build into a scratch prefix outside the
# system paths, then builds the consumer project and the README's first
# program against it through find_package and runs them without
# LD_LIBRARY_PATH; builds the README's program through pkg-config; moves the
# installed tree and builds and runs the README's program from its new place.
#
# In: BUILD_DIR, WORK_DIR, PROJECT_DIR, SOURCE_DIR, CXX, SANITIZE.
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(moved "${WORK_DIR}/moved")

# run(COMMAND... [IN dir]): fails the test on a non-zero status; the output
# is left in LAST_OUTPUT. LD_LIBRARY_PATH is cleared: the programs must find
# their libraries by themselves.
function(run)
  cmake_parse_arguments(ARG "" "IN" "" ${ARGN})
  if(NOT ARG_IN)
    set(ARG_IN "${WORK_DIR}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${ARG_UNPARSED_ARGUMENTS}
    WORKING_DIRECTORY "${ARG_IN}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "command failed (${rc}): ${ARG_UNPARSED_ARGUMENTS}\n${out}\n${err}")
  endif()
  set(LAST_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

# The README's program prints the message it looks up in the samples.
function(check_first_program exe)
  run("${exe}" IN "${SOURCE_DIR}")
  if(NOT LAST_OUTPUT STREQUAL "Link %s is down\n")
    message(FATAL_ERROR "${exe} printed: '${LAST_OUTPUT}'")
  endif()
endfunction()

file(MAKE_DIRECTORY "${WORK_DIR}")
include("${CMAKE_CURRENT_LIST_DIR}/readme.cmake")
readme_first_program("${SOURCE_DIR}/README.md" "${WORK_DIR}/first_program.cpp")

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

foreach(f lib/cmake/common_client/common_clientConfig.cmake
          lib/cmake/common_client/common_clientConfigVersion.cmake
          lib/pkgconfig/common_client.pc)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

set(flags "")
if(SANITIZE STREQUAL "address")
  set(flags "-fsanitize=address,undefined")
elseif(SANITIZE STREQUAL "thread")
  set(flags "-fsanitize=thread")
endif()

function(build_consumer build_dir prefix_dir)
  run(${CMAKE_COMMAND} -S "${PROJECT_DIR}" -B "${build_dir}"
      "-DCMAKE_PREFIX_PATH=${prefix_dir}" "-DCMAKE_CXX_COMPILER=${CXX}"
      "-DFIRST_PROGRAM=${WORK_DIR}/first_program.cpp"
      "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
  run(${CMAKE_COMMAND} --build "${build_dir}" ${ARGN})
endfunction()

build_consumer("${WORK_DIR}/build" "${prefix}")
run("${WORK_DIR}/build/consumer")
if(NOT LAST_OUTPUT MATCHES "consumer ok")
  message(FATAL_ERROR "consumer printed: ${LAST_OUTPUT}")
endif()
check_first_program("${WORK_DIR}/build/first_program")

# pkg-config: the README's program compiled by hand with the .pc file's
# flags, run as the README says, with LD_LIBRARY_PATH.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
run(${PKG_CONFIG} --variable=prefix common_client)
if(NOT LAST_OUTPUT STREQUAL "${prefix}\n")
  message(FATAL_ERROR "pkg-config prefix: '${LAST_OUTPUT}', not '${prefix}'")
endif()
run(${PKG_CONFIG} --cflags --libs common_client)
string(STRIP "${LAST_OUTPUT}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(san_flags UNIX_COMMAND "${flags}")
run(${CXX} -std=c++17 ${san_flags} "${WORK_DIR}/first_program.cpp" -o "${WORK_DIR}/first_pc"
    ${pc_flags})
run(${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${prefix}/lib" "${WORK_DIR}/first_pc" IN "${SOURCE_DIR}")
if(NOT LAST_OUTPUT STREQUAL "Link %s is down\n")
  message(FATAL_ERROR "pkg-config program printed: '${LAST_OUTPUT}'")
endif()

# The installed tree moved elsewhere: the CMake package, the libraries and
# the tool still find each other.
file(RENAME "${prefix}" "${moved}")
build_consumer("${WORK_DIR}/build-moved" "${moved}" --target first_program)
check_first_program("${WORK_DIR}/build-moved/first_program")
if(EXISTS "${moved}/bin/oska")
  run("${moved}/bin/oska" --version)
endif()
