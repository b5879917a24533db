# Helpers of the install, package and header tests (cmake -P scripts): what
# they take from the README, and running the programs they build.

# run([ENV_ARGS...] COMMAND... [IN dir] [ALLOW_FAILURE]): runs the command
# through `cmake -E env` (so it may start with --unset=NAME or NAME=VALUE)
# and fails the test on a non-zero status unless ALLOW_FAILURE; the status is
# left in LAST_RESULT, the output in LAST_OUTPUT, the standard error in
# LAST_ERROR. LD_LIBRARY_PATH is cleared: the programs
# must find their libraries by themselves.
function(run)
  cmake_parse_arguments(ARG "ALLOW_FAILURE" "IN" "" ${ARGN})
  if(NOT ARG_IN)
    set(ARG_IN "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${ARG_UNPARSED_ARGUMENTS}
    WORKING_DIRECTORY "${ARG_IN}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 AND NOT ARG_ALLOW_FAILURE)
    message(FATAL_ERROR "command failed (${rc}): ${ARG_UNPARSED_ARGUMENTS}\n${out}\n${err}")
  endif()
  set(LAST_RESULT "${rc}" PARENT_SCOPE)
  set(LAST_OUTPUT "${out}" PARENT_SCOPE)
  set(LAST_ERROR "${err}" PARENT_SCOPE)
endfunction()

# The README's program prints the message it looks up in the samples and,
# the library being quiet by default, nothing on standard error; with
# OSKA_TRACE_LEVEL=3 the library's progress traces show.
function(check_first_program exe)
  run(--unset=OSKA_TRACE_LEVEL "${exe}" IN "${SOURCE_DIR}")
  if(NOT LAST_OUTPUT STREQUAL "Link %s is down\n")
    message(FATAL_ERROR "${exe} printed: '${LAST_OUTPUT}'")
  endif()
  if(NOT LAST_ERROR STREQUAL "")
    message(FATAL_ERROR "${exe} wrote to standard error by default: '${LAST_ERROR}'")
  endif()
  run(OSKA_TRACE_LEVEL=3 "${exe}" IN "${SOURCE_DIR}")
  if(NOT LAST_ERROR MATCHES "^\\[trace 3/[0-9]+\\] ")
    message(FATAL_ERROR "${exe} showed no progress with OSKA_TRACE_LEVEL=3: '${LAST_ERROR}'")
  endif()
endfunction()

# build_consumer(BUILD_DIR PREFIX [BUILD_ARGS...]): configures and builds the
# consumer project (PROJECT_DIR, with the README's program written to
# WORK_DIR/first_program.cpp) against the package installed in PREFIX, with
# the compiler CXX and the flags CONSUMER_FLAGS.
function(build_consumer build_dir prefix_dir)
  run(${CMAKE_COMMAND} -S "${PROJECT_DIR}" -B "${build_dir}"
      "-DCMAKE_PREFIX_PATH=${prefix_dir}" "-DCMAKE_CXX_COMPILER=${CXX}"
      "-DFIRST_PROGRAM=${WORK_DIR}/first_program.cpp"
      "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}")
  run(${CMAKE_COMMAND} --build "${build_dir}" ${ARGN})
endfunction()

# readme_first_program(README OUT): writes the C++ block that follows "A
# first program:" in the README to OUT, so the tests build the program the
# README shows and the two cannot drift apart.
function(readme_first_program readme out)
  file(READ "${readme}" text)
  string(FIND "${text}" "A first program:" at)
  if(at LESS 0)
    message(FATAL_ERROR "${readme}: no \"A first program:\"")
  endif()
  string(SUBSTRING "${text}" ${at} -1 text)
  string(FIND "${text}" "```cpp\n" open)
  if(open LESS 0)
    message(FATAL_ERROR "${readme}: no C++ block after \"A first program:\"")
  endif()
  math(EXPR open "${open} + 7")
  string(SUBSTRING "${text}" ${open} -1 text)
  string(FIND "${text}" "```" close)
  if(close LESS 0)
    message(FATAL_ERROR "${readme}: the first program's block is not closed")
  endif()
  string(SUBSTRING "${text}" 0 ${close} text)
  file(WRITE "${out}" "${text}")
endfunction()

# readme_public_headers(README OUT_VAR): the headers of the README's table of
# public headers (its rows "| `dir/name.h` | ... |"), sorted.
function(readme_public_headers readme out_var)
  file(STRINGS "${readme}" rows REGEX "^\\| `[a-z]+/[A-Za-z_]+\\.hh?` \\|")
  set(headers "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\\| `([^`]+)`.*" "\\1" header "${row}")
    list(APPEND headers "${header}")
  endforeach()
  if(NOT headers)
    message(FATAL_ERROR "${readme}: no table of public headers")
  endif()
  list(SORT headers)
  set(${out_var} "${headers}" PARENT_SCOPE)
endfunction()
