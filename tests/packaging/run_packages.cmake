# cmake -P script: cpack -G DEB, then each package's file list (dpkg-deb -c)
# and dependencies (dpkg-deb -f) against what it must hold, then dpkg -x of
# all three into one scratch root, the README's first program built there
# through find_package (run without LD_LIBRARY_PATH) and through
# pkg-config --define-prefix, and the extracted oska run.
#
# In: BUILD_DIR, WORK_DIR, PROJECT_DIR, SOURCE_DIR, CXX, CPACK, VERSION,
#     LIBDIR, CONFIG.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
include("${SOURCE_DIR}/tests/consumer/common.cmake")
set(debs "${WORK_DIR}/debs")
set(root "${WORK_DIR}/root")

run(${CPACK} -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${debs}")

# The files (not directories) of a package, without "./"; links as their
# own path.
function(package_files deb out_var)
  run(dpkg-deb -c "${deb}")
  string(REPLACE "\n" ";" lines "${LAST_OUTPUT}")
  set(files "")
  foreach(line IN LISTS lines)
    if(line MATCHES " \\./([^ ]*[^/])( -> .*)?$")
      list(APPEND files "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(SORT files)
  set(${out_var} "${files}" PARENT_SCOPE)
endfunction()

function(check_package name)
  cmake_parse_arguments(ARG "" "" "FILES;DEPENDS" ${ARGN})
  file(GLOB found "${debs}/${name}_${VERSION}_*.deb")
  if(NOT found)
    message(FATAL_ERROR "no package ${name} in ${debs}")
  endif()
  package_files("${found}" files)
  set(want ${ARG_FILES})
  list(SORT want)
  if(NOT files STREQUAL want)
    message(FATAL_ERROR "${name} holds:\n  ${files}\nnot:\n  ${want}")
  endif()
  run(dpkg-deb -f "${found}" Depends)
  foreach(dep IN LISTS ARG_DEPENDS)
    string(FIND "${LAST_OUTPUT}" "${dep}" at)
    if(at LESS 0)
      message(FATAL_ERROR "${name} does not depend on '${dep}': ${LAST_OUTPUT}")
    endif()
  endforeach()
  run(dpkg -x "${found}" "${root}")
endfunction()

set(lib "usr/${LIBDIR}")
check_package(libcommon-client1
  FILES ${lib}/libcommon_client.so.1 ${lib}/libcommon_client.so.${VERSION}
        ${lib}/libcommon_client_platform.so.1 ${lib}/libcommon_client_platform.so.${VERSION}
  # From dpkg-shlibdeps.
  DEPENDS "libc6 (" "libxerces-c3.2" "libomniorb4-2 (")

readme_public_headers("${SOURCE_DIR}/README.md" headers)
list(TRANSFORM headers PREPEND "usr/include/common_client/")
set(config "${CONFIG}")
if(config STREQUAL "")
  set(config noconfig)
endif()
string(TOLOWER "${config}" config)
set(cmakedir "${lib}/cmake/common_client")
check_package(libcommon-client-dev
  FILES ${headers} ${lib}/libcommon_client.so ${lib}/libcommon_client_platform.so
        ${lib}/pkgconfig/common_client.pc
        ${cmakedir}/common_clientConfig.cmake ${cmakedir}/common_clientConfigVersion.cmake
        ${cmakedir}/common_clientTargets.cmake ${cmakedir}/common_clientTargets-${config}.cmake
  DEPENDS "libcommon-client1 (= ${VERSION})" "libxerces-c-dev" "libace-dev" "libomniorb4-dev")

check_package(oska
  FILES usr/bin/oska usr/share/man/man1/oska.1.gz
  DEPENDS "libcommon-client1 (= ${VERSION})" "libc6 (")

readme_first_program("${SOURCE_DIR}/README.md" "${WORK_DIR}/first_program.cpp")
build_consumer("${WORK_DIR}/build" "${root}/usr" --target first_program)
check_first_program("${WORK_DIR}/build/first_program")

# The .pc file says /usr; --define-prefix takes the prefix from its place.
set(ENV{PKG_CONFIG_PATH} "${root}/${lib}/pkgconfig")
run(pkg-config --define-prefix --cflags --libs common_client)
string(STRIP "${LAST_OUTPUT}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
run(${CXX} -std=c++17 "${WORK_DIR}/first_program.cpp" -o "${WORK_DIR}/first_pc" ${pc_flags}
    "-Wl,-rpath,${root}/${lib}")
check_first_program("${WORK_DIR}/first_pc")

run("${root}/usr/bin/oska" get samples/msg/en_US/alarm.xml alarm/link down IN "${SOURCE_DIR}")
if(NOT LAST_OUTPUT STREQUAL "Link %s is down\n")
  message(FATAL_ERROR "the packaged oska printed: '${LAST_OUTPUT}'")
endif()
