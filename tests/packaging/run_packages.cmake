# cmake -P script: cpack -G DEB, then each package's file list (dpkg-deb -c),
# dependencies (dpkg-deb -f) and maintainer scripts against what it must
# hold; lintian over the three (no error, no warning, and no informational
# tag but those docs/packaging.md lists); `apt-get install --simulate` of the
# three (apt resolves their dependencies; nothing is installed); then
# dpkg -x of all three into one scratch root, the README's first program
# built there through find_package (run without LD_LIBRARY_PATH) and through
# pkg-config --define-variable=prefix=ROOT/usr, and the extracted oska run.
#
# In: BUILD_DIR, WORK_DIR, PROJECT_DIR, SOURCE_DIR, CXX, CPACK, VERSION
#     (the package version, with its Debian revision), LIBDIR, CONFIG.
cmake_policy(VERSION 3.23)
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
  set(${name}_DEB "${found}" PARENT_SCOPE)
  run(dpkg-deb -f "${found}" Depends)
  foreach(dep IN LISTS ARG_DEPENDS)
    string(FIND "${LAST_OUTPUT}" "${dep}" at)
    if(at LESS 0)
      message(FATAL_ERROR "${name} does not depend on '${dep}': ${LAST_OUTPUT}")
    endif()
  endforeach()
  # ldconfig runs through the trigger, and nothing else needs a script.
  foreach(script preinst postinst prerm postrm)
    run(dpkg-deb --info "${found}" ${script} ALLOW_FAILURE)
    if(LAST_RESULT EQUAL 0)
      message(FATAL_ERROR "${name} has a ${script}:\n${LAST_OUTPUT}")
    endif()
  endforeach()
  run(dpkg -x "${found}" "${root}")
endfunction()

# The documentation every package carries.
macro(docs_of package)
  set(docs usr/share/doc/${package}/copyright usr/share/doc/${package}/changelog.Debian.gz
           usr/share/lintian/overrides/${package})
endmacro()

set(lib "usr/${LIBDIR}")
if(NOT LIBDIR MATCHES "^lib/[a-z0-9_]+-linux-gnu[a-z0-9_]*$")
  message(FATAL_ERROR "the libraries go to ${LIBDIR}, not the multiarch directory")
endif()
string(REGEX REPLACE "-[^-]*$" "" upstream "${VERSION}")
docs_of(libcommon-client1)
check_package(libcommon-client1
  FILES ${lib}/libcommon_client.so.1 ${lib}/libcommon_client.so.${upstream}
        ${lib}/libcommon_client_platform.so.1 ${lib}/libcommon_client_platform.so.${upstream}
        ${docs}
  # From dpkg-shlibdeps.
  DEPENDS "libc6 (" "libxerces-c3.2" "libomniorb4-2 (")
run(dpkg-deb --info "${libcommon-client1_DEB}" triggers)
if(NOT LAST_OUTPUT STREQUAL "activate-noawait ldconfig\n")
  message(FATAL_ERROR "libcommon-client1 triggers: '${LAST_OUTPUT}'")
endif()

readme_public_headers("${SOURCE_DIR}/README.md" headers)
list(TRANSFORM headers PREPEND "usr/include/common_client/")
set(config "${CONFIG}")
if(config STREQUAL "")
  set(config noconfig)
endif()
string(TOLOWER "${config}" config)
set(cmakedir "${lib}/cmake/common_client")
docs_of(libcommon-client-dev)
file(GLOB dev_docs RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/docs/*")
list(TRANSFORM dev_docs PREPEND "usr/share/doc/libcommon-client-dev/")
check_package(libcommon-client-dev
  FILES ${headers} ${lib}/libcommon_client.so ${lib}/libcommon_client_platform.so
        ${docs} usr/share/doc/libcommon-client-dev/README.md ${dev_docs}
        ${lib}/pkgconfig/common_client.pc
        ${cmakedir}/common_clientConfig.cmake ${cmakedir}/common_clientConfigVersion.cmake
        ${cmakedir}/common_clientTargets.cmake ${cmakedir}/common_clientTargets-${config}.cmake
  DEPENDS "libcommon-client1 (= ${VERSION})" "libxerces-c-dev" "libace-dev" "libomniorb4-dev")

docs_of(oska)
check_package(oska
  FILES usr/bin/oska usr/share/man/man1/oska.1.gz usr/share/man/man5/oska-files.5.gz
        usr/share/bash-completion/completions/oska
        ${docs} usr/share/doc/oska/README.md
  DEPENDS "libcommon-client1 (= ${VERSION})" "libc6 (")

set(all_debs "${libcommon-client1_DEB}" "${libcommon-client-dev_DEB}" "${oska_DEB}")

# lintian: any error or warning fails; an informational tag or an override
# fails unless docs/packaging.md lists it (in its table of tags, `tag` in
# the first column) with its reason.
run(lintian --display-info --show-overrides --tag-display-limit 0 ${all_debs} ALLOW_FAILURE)
set(lintian_output "${LAST_OUTPUT}${LAST_ERROR}")
file(STRINGS "${SOURCE_DIR}/docs/packaging.md" tag_rows REGEX "^\\| `[a-z0-9-]+` \\|")
set(accepted "")
foreach(row IN LISTS tag_rows)
  string(REGEX MATCH "^\\| `([a-z0-9-]+)`" _ "${row}")
  list(APPEND accepted "${CMAKE_MATCH_1}")
endforeach()
string(REPLACE "\n" ";" lintian_lines "${lintian_output}")
set(refused "")
foreach(line IN LISTS lintian_lines)
  if(line MATCHES "^([EWIPXO]): [^:]+: ([a-z0-9-]+)")
    set(kind "${CMAKE_MATCH_1}")
    set(tag "${CMAKE_MATCH_2}")
    if(NOT kind MATCHES "^[IO]$" OR NOT tag IN_LIST accepted)
      string(APPEND refused "${line}\n")
    endif()
  elseif(line MATCHES "^E: |^W: ")
    string(APPEND refused "${line}\n")
  endif()
endforeach()
if(NOT refused STREQUAL "")
  message(FATAL_ERROR "lintian reports:\n${refused}")
endif()

# apt would install the three with their dependencies from the archive:
# a simulation only (nothing is downloaded or installed, no lock taken).
run(apt-get install --simulate --no-install-recommends -o Debug::NoLocking=true ${all_debs})
foreach(name libcommon-client1 libcommon-client-dev oska)
  if(NOT LAST_OUTPUT MATCHES "\nInst ${name} |\n${name} is already the newest version")
    message(FATAL_ERROR "apt would not install ${name}:\n${LAST_OUTPUT}")
  endif()
endforeach()

readme_first_program("${SOURCE_DIR}/README.md" "${WORK_DIR}/first_program.cpp")
build_consumer("${WORK_DIR}/build" "${root}/usr" --target first_program)
check_first_program("${WORK_DIR}/build/first_program")

# The .pc file says /usr; the extracted tree is ROOT/usr.
set(ENV{PKG_CONFIG_PATH} "${root}/${lib}/pkgconfig")
run(pkg-config "--define-variable=prefix=${root}/usr" --cflags --libs common_client)
string(STRIP "${LAST_OUTPUT}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
run(${CXX} -std=c++17 "${WORK_DIR}/first_program.cpp" -o "${WORK_DIR}/first_pc" ${pc_flags}
    "-Wl,-rpath,${root}/${lib}")
check_first_program("${WORK_DIR}/first_pc")

run("${root}/usr/bin/oska" get samples/msg/en_US/alarm.xml alarm/link down IN "${SOURCE_DIR}")
if(NOT LAST_OUTPUT STREQUAL "Link %s is down\n")
  message(FATAL_ERROR "the packaged oska printed: '${LAST_OUTPUT}'")
endif()
