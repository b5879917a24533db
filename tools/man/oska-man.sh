#!/bin/sh
# Writes the man page oska(1) to standard output, made from the tool's own
# help: the NAME and DESCRIPTION from `oska --help`, the SYNOPSIS from the
# usage lines and a COMMANDS section from `oska COMMAND --help` of every
# command that `oska --help` lists (its text, its options as the parser
# knows them, its examples), the OPTIONS of `oska --help`, EXAMPLES gathered
# from the commands, then the sections written once in SECTIONS (roff:
# ENVIRONMENT, EXIT STATUS, FILES, SEE ALSO). A command or option added to
# the tool is in the page at the next build, with nothing to edit here.
#
#   oska-man.sh OSKA SECTIONS VERSION DATE OUT
set -eu
oska=$1
sections=$2
version=$3
date=$4
exec >"$5"

# The help text on standard input as roff: paragraphs, the usage lines
# (skipped: they go to SYNOPSIS), the options as tagged paragraphs (but
# those in $common, which OPTIONS describes once), example lines kept as
# they are.
to_roff() {
  awk -v common="${common:-}" '
    BEGIN { split(common, names, " "); for (i in names) skip[names[i]] = 1 }
    function esc(s) {
      gsub(/\\/, "\\\\e", s)
      gsub(/-/, "\\\\-", s)
      if (s ~ /^[.\047]/) s = "\\&" s
      return s
    }
    function flush(   i, line, term, desc, value, name, skipped) {
      if (n == 0) return
      if (block[1] ~ /^usage:/) {
        # In SYNOPSIS.
      } else if (block[1] == "options:") {
        for (i = 2; i <= n; i++) {
          line = block[i]
          if (line ~ /^  -/) {
            if (term != "" && !skipped) print ".TP\n" term "\n" esc(desc)
            sub(/^  /, "", line)
            desc = ""
            if (match(line, /  +/)) {
              desc = substr(line, RSTART + RLENGTH)
              line = substr(line, 1, RSTART - 1)
            }
            value = ""
            if (match(line, / [^ ,]+$/) && substr(line, RSTART + 1, 1) != "-") {
              value = substr(line, RSTART + 1)
              line = substr(line, 1, RSTART - 1)
            }
            name = line
            sub(/,.*/, "", name)
            skipped = (name in skip)
            term = "\\fB" esc(line) "\\fR" (value == "" ? "" : " \\fI" esc(value) "\\fR")
          } else {
            sub(/^ +/, "", line)
            desc = desc (desc == "" ? "" : " ") line
          }
        }
        if (term != "" && !skipped) print ".TP\n" term "\n" esc(desc)
        term = ""
      } else if (block[1] ~ /^  oska /) {
        print ".PP\n.RS 4\n.nf"
        for (i = 1; i <= n; i++) { line = block[i]; sub(/^  /, "", line); print esc(line) }
        print ".fi\n.RE"
      } else {
        print ".PP"
        for (i = 1; i <= n; i++) print esc(block[i])
      }
      n = 0
    }
    /^$/ { flush(); next }
    { block[++n] = $0 }
    END { flush() }
  '
}

# The usage lines of a help text, one synopsis each, without "usage: ".
synopsis() {
  awk '
    /^usage:/ { u = 1; sub(/^usage: */, ""); line = $0; next }
    u && /^  +[^ ]/ && !/^  oska/ {
      s = $0; sub(/^ +/, "", s)
      if (s ~ /^oska /) { print line; line = s } else { line = line " " s }
      next
    }
    u { print line; exit }
  ' | sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e 's/^/.br\n/'
}

top=$("$oska" --help)
# The options of `oska --help`, which every command takes too.
common=$(printf '%s\n' "$top" | awk '/^options:/ { f = 1; next } /^$/ { f = 0 }
  f && /^  -/ { sub(/^  /, ""); sub(/[ ,].*/, ""); print }' | tr '\n' ' ')
commands=$(printf '%s\n' "$top" | awk '/^commands:/ { f = 1; next } /^$/ { f = 0 } f && /^  [a-z]/ && !seen[$1]++ { print $1 }')

cat <<HEAD
.\\" Made by tools/man/oska-man.sh from the tool's help; edit the help.
.TH OSKA 1 "$date" "oska $version" "User Commands"
.nh
.ad l
.SH NAME
oska \\- look up and check message, resource and locale files
.SH SYNOPSIS
HEAD
printf '%s\n' "$top" | synopsis | sed '1d'
for c in $commands; do "$oska" "$c" --help | synopsis; done
echo ".SH DESCRIPTION"
# The top help without its usage, command list and options (sections below).
printf '%s\n' "$top" | awk '/^commands:|^options:/ { skip = 1 } /^$/ { if (skip) { skip = 0; next } }
  !skip' | to_roff
echo ".SH COMMANDS"
for c in $commands; do
  printf '.SS "oska %s"\n' "$c"
  "$oska" "$c" --help | to_roff
done
echo ".SH OPTIONS"
echo "Every command takes these, before it or after it."
printf '%s\n' "$top" | awk '/^options:/ { f = 1 } /^$/ { f = 0 } f' | common="" to_roff
echo ".SH EXAMPLES"
for c in $commands; do
  "$oska" "$c" --help | awk '/^$/ { e = 0 } /^  oska / { e = 1 } e' | to_roff
done
cat "$sections"
