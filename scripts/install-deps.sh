#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests, `make run` and `make deb` need.
# Idempotent: does nothing when everything is already there; uses sudo only when not root.
set -euo pipefail

packages=(cmake make g++ pkg-config qt6-base-dev qt6-serialport-dev libgl-dev
          fonts-dejavu-core)
case "${1:-}" in
  # The tests check the install tree with the validators and man.
  "") packages+=(clang-format desktop-file-utils appstream man-db) ;;
  --run) packages+=(xvfb xauth) ;;
  # CPack's DEB generator finds the programs with file and their libraries with dpkg-shlibdeps.
  --deb) packages+=(dpkg-dev file lintian desktop-file-utils appstream man-db) ;;
  --fuzz) packages+=(clang libclang-rt-14-dev) ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps.sh: these packages are missing and sudo is not installed;" >&2
    echo "run 'make' as root once, or install them: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
