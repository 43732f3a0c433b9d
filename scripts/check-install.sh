#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR, as the Debian package and `cmake --install` would
# lay it out, and checks it: the file list and modes, the programs' --version, the desktop entry
# with its icon and metainfo, the bash completion against the programs' own help, and then with
# the validators: desktop-file-validate, appstreamcli validate, each man page rendered by
# `man --warnings` without a warning. Exits 77 (skipped) naming what is missing when a validator
# is not installed, after the checks that need none.
# Usage: scripts/check-install.sh BUILD_DIR VERSION   (the install_tree test passes them)
set -euo pipefail
build=${1:?usage: check-install.sh BUILD_DIR VERSION}
version=${2:?usage: check-install.sh BUILD_DIR VERSION}
id=io.github.fptest.fptest

work=$(mktemp -d "${TMPDIR:-/tmp}/fptest-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
root="$work/root"
failed=0
fail() {
  echo "check-install.sh: $*" >&2
  failed=1
}

if ! DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "check-install.sh: cmake --install failed" >&2
  exit 1
fi

# 1. Exactly these files, the programs executable and the rest not.
expected=(
  usr/bin/fpcmd
  usr/bin/fpsim
  usr/bin/fptest
  usr/share/applications/$id.desktop
  usr/share/bash-completion/completions/fpcmd
  usr/share/bash-completion/completions/fpsim
  usr/share/doc/fptest/changelog.gz
  usr/share/doc/fptest/copyright
  usr/share/doc/fptest/examples/acceptance.fpcheck
  usr/share/doc/fptest/examples/article_round_trip.fpcheck
  usr/share/doc/fptest/examples/failure_report.fpcheck
  usr/share/doc/fptest/examples/fiscal_receipt.fpcheck
  usr/share/doc/fptest/examples/memory_dump.fpcheck
  usr/share/doc/fptest/examples/rejected_commands.fpcheck
  usr/share/doc/fptest/examples/shop.art
  usr/share/doc/fptest/examples/storno_receipt.fpcheck
  usr/share/man/man1/fpcmd.1.gz
  usr/share/man/man1/fpsim.1.gz
  usr/share/man/man1/fptest.1.gz
  usr/share/metainfo/$id.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/$id.svg
)
sizes=(16 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
if ! diff -u <(printf '%s\n' "${expected[@]}" | sort) \
             <(cd "$root" && find . -mindepth 1 -not -type d | sed 's|^\./||' | sort) \
             >"$work/files.diff"; then
  fail "the installed files differ from the list (- missing, + not expected):"
  cat "$work/files.diff" >&2
fi
while IFS= read -r file; do
  case $file in
    usr/bin/*) [[ -x $root/$file ]] || fail "$file is not executable" ;;
    *) [[ ! -x $root/$file ]] || fail "$file is executable" ;;
  esac
done < <(cd "$root" && find . -type f | sed 's|^\./||')

# Each PNG icon is as large as its folder says.
for size in "${sizes[@]}"; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [[ -f $png ]] || continue
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
  width=$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))
  height=$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))
  [[ $width == "$size" && $height == "$size" ]] ||
    fail "the ${size}x${size} icon is $width x $height"
done

# 2. The installed programs run from where they are, without a display, and tell the version.
for program in fptest fpcmd fpsim; do
  if ! env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$program" --version \
       >"$work/version.out" 2>"$work/version.err"; then
    fail "$program --version failed: $(cat "$work/version.err")"
  elif [[ $(head -n 1 "$work/version.out") != "$program (fptest) $version" ]]; then
    fail "$program --version says '$(head -n 1 "$work/version.out")', not '$program (fptest) $version'"
  fi
done

# 3. The desktop entry starts an installed program with the installed icon; the metainfo names
# the entry and this version; the package's changelog is of this version.
desktop="$root/usr/share/applications/$id.desktop"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[[ -x $root/usr/bin/${exec_line%% *} ]] || fail "Exec=$exec_line is not an installed program"
[[ $(sed -n 's/^Icon=//p' "$desktop") == "$id" ]] || fail "the desktop entry's icon is not $id"
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"
[[ $(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1) == "<release version=\"$version\"" ]] ||
  fail "the metainfo's newest release is not $version"
[[ $(gzip -dc "$root/usr/share/doc/fptest/changelog.gz" | head -n 1) == "fptest ($version) "* ]] ||
  fail "the changelog's newest entry is not $version"

# 4. The completion offers what the programs take: their long options are those their help
# names (fpcmd's with those of check), fpcmd's runs the first words of its usage lines (besides CODE and -), fpsim's fault
# kinds the kinds its help lists.
completions="$root/usr/share/bash-completion/completions"
complete_words() { # FUNCTION FILE WORD... : the words offered for the last WORD
  bash -c 'source "$1"; fn=$2; shift 2; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
           COMPREPLY=(); "$fn"; printf "%s\n" "${COMPREPLY[@]}"' _ "$2" "$1" "${@:3}" | sort
}
runs_help=$("$root/usr/bin/fpcmd" --help | sed -n 's/^\(Usage:\)\? *fpcmd //p' |
  sed 's/\[[^]]*\] *//g' | awk '{print $1}' | grep -v -x -e CODE -e '-.*' | sort -u)
for program in fpcmd fpsim; do
  options_help=$("$root/usr/bin/$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u)
  options_completed=$(complete_words "_$program" "$completions/$program" "$program" --)
  # fpcmd's runs may take options of their own after their name.
  if [[ $program == fpcmd ]]; then
    for run in $runs_help; do
      options_completed+=$'\n'$(complete_words _fpcmd "$completions/fpcmd" fpcmd "$run" --)
    done
  fi
  # fpcmd check takes options of its own after its SCRIPT.
  [[ $program != fpcmd ]] ||
    options_completed+=$'\n'$(complete_words _fpcmd "$completions/fpcmd" fpcmd check SCRIPT --)
  options_completed=$(grep -E -- '^--[a-z]' <<<"$options_completed" | sort -u || true)
  [[ $options_help == "$options_completed" ]] ||
    fail "$program's completion offers '$(echo $options_completed)', its help '$(echo $options_help)'"
done
runs_completed=$(complete_words _fpcmd "$completions/fpcmd" fpcmd -p Com1 "")
[[ $runs_help == "$runs_completed" ]] ||
  fail "fpcmd's completion offers runs '$(echo $runs_completed)', its help '$(echo $runs_help)'"
[[ $(complete_words _fpcmd "$completions/fpcmd" fpcmd -b 9) == 9600 ]] ||
  fail "fpcmd's completion does not offer the speed 9600"
[[ $(complete_words _fpcmd "$completions/fpcmd" fpcmd -p Com) == "$(printf 'Com%s\n' 1 2 3 4 5 6 7 8)" ]] ||
  fail "fpcmd's completion does not offer Com1..Com8"
kinds_help=$("$root/usr/bin/fpsim" --help | sed -n '/^Kinds:/,/^[^ K]/s/^  \([a-z]*\).*/\1/p' | sort)
kinds_completed=$(complete_words _fpsim "$completions/fpsim" fpsim --fault "" | tr -d =)
kinds_split=$(complete_words _fpsim "$completions/fpsim" fpsim --fault = | tr -d =)
[[ -n $kinds_help && $kinds_help == "$kinds_completed" && $kinds_split == "$kinds_completed" ]] ||
  fail "fpsim's completion offers faults '$(echo $kinds_split)', its help '$(echo $kinds_help)'"

# 5. The validators.
missing=()
for tool in desktop-file-validate appstreamcli man; do
  command -v "$tool" >"$work/which" || missing+=("$tool")
done
if command -v desktop-file-validate >"$work/which"; then
  desktop-file-validate "$desktop" >"$work/desktop.out" 2>&1 || true
  [[ ! -s $work/desktop.out ]] || fail "desktop-file-validate: $(cat "$work/desktop.out")"
fi
if command -v appstreamcli >"$work/which"; then
  # --no-net: the screenshot's address is not fetched (the tests run without a network).
  appstreamcli validate --no-net --pedantic --no-color "$metainfo" >"$work/metainfo.out" 2>&1 ||
    fail "appstreamcli validate: $(cat "$work/metainfo.out")"
  grep -q '^[EWIP]:' "$work/metainfo.out" && fail "appstreamcli validate: $(cat "$work/metainfo.out")"
fi
if command -v man >"$work/which"; then
  for page in "$root"/usr/share/man/man1/*.1.gz; do
    name=$(basename "$page" .1.gz)
    if ! MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/page.err"; then
      fail "man -l $name.1 failed: $(cat "$work/page.err")"
    elif [[ -s $work/page.err ]]; then
      fail "man --warnings -l $name.1 warns: $(cat "$work/page.err")"
    elif ! grep -q "fptest $version" "$work/page.txt"; then
      fail "$name.1 does not name version $version"
    fi
  done
fi

if ((failed)); then
  exit 1
fi
if ((${#missing[@]})); then
  echo "check-install.sh: skipped: ${missing[*]} not installed (scripts/install-deps.sh installs them)"
  exit 77
fi
echo "check-install.sh: ${#expected[@]} files installed and checked"
