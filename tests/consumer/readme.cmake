# Reads what the tests take from the README.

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
