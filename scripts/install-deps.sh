#!/usr/bin/env bash
# Installs the Debian packages the project needs. Does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgdcm-dev libjpeg62-turbo-dev libcharls-dev libopenjp2-7-dev libtbb-dev zlib1g-dev libpng-dev
  qt6-base-dev fonts-dejavu-core
  nlohmann-json3-dev
  libgtest-dev libbenchmark-dev xvfb xauth x11-apps x11-utils xdotool python3
  dpkg-dev desktop-file-utils appstream shared-mime-info groff-base man-db bash-completion
  dcmtk # dcm2json and dcmodify, the independent reader the JSON tests compare with
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
