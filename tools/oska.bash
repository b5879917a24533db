# bash completion for oska.
#
# The commands, their options and the values an option takes come from the
# tool itself: the "commands:" and "options:" parts of `oska --help` and
# `oska COMMAND --help` (an option shown as "--as message|resource|locale"
# takes one of those words; one shown with DIR, FILE, PATH or a word in
# capitals takes a file name). So the completion knows every command and
# option the installed tool has, and cannot drift from it.

# _oska_help ARGS...: the help text, cached per command for the shell.
_oska_help() {
  local key="_oska_help_cache_${1:-top}"
  key=${key//[^A-Za-z0-9_]/_}
  if [[ -z ${!key+x} ]]; then
    printf -v "$key" '%s' "$("$_oska_program" "$@" --help 2>/dev/null)"
  fi
  printf '%s\n' "${!key}"
}

# The options (with their value placeholders) of one "options:" part.
_oska_options() {
  _oska_help "$@" | sed -n '/^options:/,/^$/{s/^  \(-[^ ,]*\)\(, -[^ ]*\)*\( [^ ]*\)\{0,1\}.*/\1\3/p}' |
    sed 's/=\([^ ]*\)/ \1/'
}

_oska() {
  local cur prev words cword
  _init_completion -s || return
  _oska_program=${words[0]}

  local command="" i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --color) ((i++)) ;;
      -*) ;;
      *)
        command=${words[i]}
        break
        ;;
    esac
  done

  local options
  options=$(_oska_options $command)
  # The value of the option before the word being completed.
  if [[ $prev == -* ]]; then
    local value
    value=$(printf '%s\n' "$options" | awk -v o="$prev" '$1 == o { print $2 }')
    if [[ $value == *'|'* ]]; then
      COMPREPLY=($(compgen -W "${value//|/ }" -- "$cur"))
      return
    elif [[ -n $value ]]; then
      _filedir
      return
    fi
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(printf '%s\n' "$options" | awk '{ print $1 }')" -- "$cur"))
    return
  fi
  if [[ -z $command ]]; then
    local commands
    commands=$(_oska_help | sed -n '/^commands:/,/^$/{s/^  \([a-z][a-z-]*\) .*/\1/p}')
    COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    return
  fi
  _filedir
}
complete -F _oska oska
