# cmake -P script: installs the build into a scratch prefix, checks that its
# include tree holds exactly the README's public headers, and compiles each
# of them alone in a consumer translation unit.
#
# In: BUILD_DIR, WORK_DIR, PROJECT_DIR, SOURCE_DIR, CXX.
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(incdir "${prefix}/include/common_client")

include("${CMAKE_CURRENT_LIST_DIR}/common.cmake")
readme_public_headers("${SOURCE_DIR}/README.md" documented)

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${incdir}" "${incdir}/*")
list(SORT installed)
if(NOT installed STREQUAL documented)
  set(extra ${installed})
  list(REMOVE_ITEM extra ${documented})
  set(missing ${documented})
  list(REMOVE_ITEM missing ${installed})
  message(FATAL_ERROR "installed headers differ from the README's table\n"
    "installed, not documented: ${extra}\ndocumented, not installed: ${missing}")
endif()

set(units "${WORK_DIR}/units")
foreach(header IN LISTS documented)
  string(MAKE_C_IDENTIFIER "${header}" name)
  file(WRITE "${units}/${name}.cpp" "#include \"${header}\"\n#include \"${header}\"\n")
endforeach()
run(${CMAKE_COMMAND} -S "${PROJECT_DIR}" -B "${WORK_DIR}/build"
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DUNITS_DIR=${units}")
include(ProcessorCount)
ProcessorCount(jobs)
run(${CMAKE_COMMAND} --build "${WORK_DIR}/build" -j ${jobs})
