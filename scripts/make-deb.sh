#!/usr/bin/env bash
# Builds the Debian package: a Release build with Debian's hardening flags (dpkg-buildflags),
# CPack's DEB generator (run-time dependencies from dpkg-shlibdeps), then lintian,
# desktop-file-validate and appstreamcli validate on what the package holds.
# Usage: scripts/make-deb.sh BUILD_DIR   (make deb passes build/deb; JOBS sets the build's jobs)
set -euo pipefail
build=${1:-build/deb}
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}

for tool in dpkg-buildflags dpkg-shlibdeps file lintian desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "make-deb.sh: $tool is missing: scripts/install-deps.sh --deb installs it" >&2
    exit 1
  fi
done

# All of Debian's hardening, bindnow included.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFPTEST_TESTS=OFF -DFPTEST_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_STRIP="$top/scripts/deb-strip.sh" >"$build.configure.log" 2>&1 || {
  cat "$build.configure.log" >&2
  exit 1
}
cmake --build "$build" -j "$jobs"
rm -f "$build"/fptest_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || {
  cat "$build/cpack.log" >&2
  exit 1
}
debs=("$build"/fptest_*.deb)
deb=${debs[0]}

# What the package holds, checked as a user's system would see it.
work=$(mktemp -d "${TMPDIR:-/tmp}/fptest-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work"
status=0
desktop-file-validate "$work/usr/share/applications/io.github.fptest.fptest.desktop" || status=1
# --no-net: the screenshot's address is not fetched.
appstreamcli validate --no-net --pedantic "$work/usr/share/metainfo/io.github.fptest.fptest.metainfo.xml" ||
  status=1
lintian --fail-on error,warning --display-info "$deb" || status=1

dpkg-deb --field "$deb" Package Version Architecture Depends Recommends Section Priority
if ((status)); then
  echo "make-deb.sh: $deb does not pass the checks above" >&2
  exit 1
fi
echo "make-deb.sh: $deb"
