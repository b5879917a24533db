#!/usr/bin/env bash
# Installs, only when missing, the Debian packages that building and testing
# common_client need. Extra package names may be passed as arguments (the
# benchmark and fuzzing scripts use that).
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libace-dev libxerces-c-dev libomniorb4-dev omniidl
  libgtest-dev libgmock-dev libbenchmark-dev libabsl-dev libcli11-dev
  nlohmann-json3-dev file
  libxxhash-dev libgettextpo-dev gettext valgrind
  lintian scdoc bash-completion
  # man and col show the manuals to their test; script gives the tool's
  # tests a terminal (bsdutils, always installed).
  man-db bsdextrautils
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
