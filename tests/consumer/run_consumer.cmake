# cmake -P script: installs the build into a scratch prefix outside the
# system paths, then builds the consumer project and the README's first
# program against it through find_package and runs them without
# LD_LIBRARY_PATH; builds the README's program through pkg-config; moves the
# installed tree, then runs the program built before the move as the README
# says it must run (LD_LIBRARY_PATH naming the new place) and builds and runs
# it again from the new place without.
#
# In: BUILD_DIR, WORK_DIR, PROJECT_DIR, SOURCE_DIR, CXX, SANITIZE, LIBDIR.
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(moved "${WORK_DIR}/moved")

file(MAKE_DIRECTORY "${WORK_DIR}")
include("${CMAKE_CURRENT_LIST_DIR}/common.cmake")
readme_first_program("${SOURCE_DIR}/README.md" "${WORK_DIR}/first_program.cpp")

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

foreach(f ${LIBDIR}/cmake/common_client/common_clientConfig.cmake
          ${LIBDIR}/cmake/common_client/common_clientConfigVersion.cmake
          ${LIBDIR}/pkgconfig/common_client.pc)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

set(CONSUMER_FLAGS "")
if(SANITIZE STREQUAL "address")
  set(CONSUMER_FLAGS "-fsanitize=address,undefined")
elseif(SANITIZE STREQUAL "thread")
  set(CONSUMER_FLAGS "-fsanitize=thread")
endif()

build_consumer("${WORK_DIR}/build" "${prefix}")
run("${WORK_DIR}/build/consumer")
if(NOT LAST_OUTPUT MATCHES "consumer ok")
  message(FATAL_ERROR "consumer printed: ${LAST_OUTPUT}")
endif()
check_first_program("${WORK_DIR}/build/first_program")

# pkg-config: the README's program compiled by hand with the .pc file's
# flags, run as the README says, with LD_LIBRARY_PATH.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
run(${PKG_CONFIG} --variable=prefix common_client)
if(NOT LAST_OUTPUT STREQUAL "${prefix}\n")
  message(FATAL_ERROR "pkg-config prefix: '${LAST_OUTPUT}', not '${prefix}'")
endif()
separate_arguments(san_flags UNIX_COMMAND "${CONSUMER_FLAGS}")
# pc_program(TREE OUT [PKG_CONFIG_ARGS...]): builds the README's program
# with the .pc file's flags as OUT and runs it with LD_LIBRARY_PATH=TREE/LIBDIR.
function(pc_program tree out)
  run(${PKG_CONFIG} ${ARGN} --cflags --libs common_client)
  string(STRIP "${LAST_OUTPUT}" pc_flags)
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  run(${CXX} -std=c++17 ${san_flags} "${WORK_DIR}/first_program.cpp" -o "${out}" ${pc_flags})
  run("LD_LIBRARY_PATH=${tree}/${LIBDIR}" "${out}" IN "${SOURCE_DIR}")
  if(NOT LAST_OUTPUT STREQUAL "Link %s is down\n")
    message(FATAL_ERROR "${out} printed: '${LAST_OUTPUT}'")
  endif()
endfunction()
pc_program("${prefix}" "${WORK_DIR}/first_pc")

# The installed tree moved elsewhere. A program built before the move keeps
# its run path to the old place, so it starts as the README says, with
# LD_LIBRARY_PATH naming the new one; the CMake package, the libraries and
# the tool find each other from the new place, and a program built there
# starts without.
file(RENAME "${prefix}" "${moved}")
run("LD_LIBRARY_PATH=${moved}/${LIBDIR}" "${WORK_DIR}/build/first_program" IN "${SOURCE_DIR}")
if(NOT LAST_OUTPUT STREQUAL "Link %s is down\n")
  message(FATAL_ERROR "the program built before the move printed: '${LAST_OUTPUT}'")
endif()
set(ENV{PKG_CONFIG_PATH} "${moved}/${LIBDIR}/pkgconfig")
pc_program("${moved}" "${WORK_DIR}/first_pc_moved" "--define-variable=prefix=${moved}")
build_consumer("${WORK_DIR}/build-moved" "${moved}" --target first_program)
check_first_program("${WORK_DIR}/build-moved/first_program")
if(EXISTS "${moved}/bin/oska")
  run("${moved}/bin/oska" --version)
endif()
