#!/usr/bin/env bash
# The README's main job: installs what is missing, builds the library and
# the oska tool into build/ (the directory and options of scripts/test.sh, so
# the two share one build), then runs oska over samples/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
build_dir="${BUILD_DIR:-build}"
# shellcheck disable=SC2086
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target oska >/dev/null

oska="$build_dir/tools/oska"
step=0
# Prints a heading, the command line and its output; the exit status is
# shown, not fatal (check and diff answer 1 when they report something).
run() {
  local heading="$1"
  shift
  step=$((step + 1))
  printf '\n== %d. %s\n$ oska %s\n' "$step" "$heading" "$*"
  local rc=0
  "$oska" "$@" || rc=$?
  printf '(exit %d)\n' "$rc"
}

run "A message of the English alarm module" \
  get samples/msg/en_US/alarm.xml alarm/link down
run "The German text with non-ASCII characters, through the wide interface" \
  get --wide samples/msg/de_DE/alarm.xml alarm/temperature high
run "A message the German file lacks: exit 1 and the catalogue's status" \
  get samples/msg/de_DE/alarm.xml alarm/link flapping
run "The parameters of a node" \
  params samples/msg/en_US/alarm.xml alarm/link
run "The groups under the root" \
  groups samples/msg/en_US/topology.xml topology
run "One resource string from the German text and XML resource files" \
  res --root samples --lang de_DE ui.properties ui.xml --key /res/toolbar/zoomIn
run "The whole registry after adding the English resource files" \
  res --root samples --lang en_US ui.properties ui.xml --dump
run "A value of the German locale table" \
  locale --root samples --lang de_DE common.xml buttons apply
run "The samples as shipped: nothing to report" \
  check samples/msg samples/etc samples/platform
run "The deliberately faulty files: what the library would ignore, cut or shadow" \
  check samples/faulty
run "A malformed message file: oska's one line on stderr, nothing on stdout" \
  get samples/faulty/topology.xml topology/router added
run "The same with --trace: the catalogue's own output line comes on stderr too" \
  --trace get samples/faulty/topology.xml topology/router added
run "What the German message files lack or add, and how complete they are" \
  diff samples/msg/en_US samples/msg/de_DE
run "What the German resource files lack" \
  diff samples/etc/conf/locale/en_US samples/etc/conf/locale/de_DE
run "The French messages: placeholders a translator changed or dropped" \
  diff samples/msg/en_US samples/msg/fr_FR
run "The French resource files: a %d turned into %s" \
  diff samples/etc/conf/locale/en_US samples/etc/conf/locale/fr_FR
run "How complete the French messages are, per file" \
  diff --stat samples/msg/en_US samples/msg/fr_FR
run "The lookups of the sample client that no file defines, and what nothing uses" \
  refs --unused --catalogue samples/msg --resources samples/etc/conf/locale \
  --locale samples/platform/conf/locale samples/src
run "The same, with the calls that could not be checked" \
  refs --verbose --catalogue samples/msg --resources samples/etc/conf/locale \
  --locale samples/platform/conf/locale samples/src
# The compiled forms go into a scratch copy, so samples/ stays as shipped.
compiled_dir="$build_dir/demo-compiled"
rm -rf "$compiled_dir"
mkdir -p "$compiled_dir"
cp samples/msg/de_DE/*.xml "$compiled_dir/"
run "Compile the German message files: each .msgc beside its .xml" \
  compile "$compiled_dir"/alarm.xml "$compiled_dir"/topology.xml
run "A lookup in the compiled file itself: mapped, no XML read" \
  get "$compiled_dir"/alarm.msgc alarm/power restored
run "The XML with its current compiled file beside it: the compiled file is used" \
  --trace get "$compiled_dir"/alarm.xml alarm/power restored
printf '<!-- edited -->\n' >>"$compiled_dir"/alarm.xml
run "The XML edited after compiling: check reports the stale compiled file" \
  check "$compiled_dir"
run "...and init parses the XML, saying why at level 3 (--trace)" \
  --trace get "$compiled_dir"/alarm.xml alarm/power restored
run "A copy of the English messages is no translation: unchanged texts, exit 1" \
  diff --stat samples/msg/en_US samples/msg/en_US
run "The German messages gated on errors only, as a release check would" \
  diff --fail-on=error samples/msg/en_US samples/msg/de_DE
po_dir="$(mktemp -d)"
trap 'rm -rf "$po_dir"' EXIT
cp -r samples/msg/fr_FR "$po_dir/fr_FR"
run "The French messages as PO files for a translator's editor" \
  po export --output "$po_dir/po" samples/msg/en_US "$po_dir/fr_FR"
printf '$ msgfmt -c --check-format %s\n' "$po_dir/po/alarm.xml.po"
if command -v msgfmt >/dev/null; then msgfmt -c --check-format -o /dev/null "$po_dir/po/alarm.xml.po" && echo "(accepted)"; fi
# A translator fills in the missing message.
sed -i '/^msgid "No devices discovered yet"$/{n;s/^msgstr ""$/msgstr "Aucun équipement découvert"/}' \
  "$po_dir/po/topology.xml.po"
run "The PO files back into (a copy of) the French directory: the missing message added" \
  po import --original samples/msg/en_US "$po_dir/po/alarm.xml.po" "$po_dir/po/topology.xml.po" \
  "$po_dir/fr_FR"
run "The added message, as a lookup answers it" \
  get "$po_dir/fr_FR/topology.xml" topology/map empty
run "An answer as JSON" \
  get --format=json samples/msg/de_DE/alarm.xml alarm/power restored
run "The German registry as key=value lines" \
  res --root samples --lang de_DE ui.properties ui.xml --format=kv
