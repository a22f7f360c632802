#!/usr/bin/env bash
# Packs the .deb, runs lintian on it (no errors but the placeholder maintainer address's), checks its
# contents, documentation and computed dependencies, unpacks it into a scratch root and starts the
# unpacked program on a virtual display until its main window shows.
set -euo pipefail
build="$1"
scratch="$(mktemp -d)"
display_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null)
deb="$(ls "$scratch"/out/markov-chain-tool_*.deb)"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
grep -q "libqt6widgets6" <<<"$depends"
grep -q "libqt6charts6" <<<"$depends"
grep -q "libqscintilla2-qt6-15" <<<"$depends"
grep -q "libqt6svg6" <<<"$depends"
recommends="$(dpkg-deb -f "$deb" Recommends)"
grep -q "qt6-translations-l10n" <<<"$recommends"

# Debian's own checks of the package: no error but the two the placeholder maintainer address
# gives (in the control file and in the changelog), until the project has a real address.
command -v lintian >/dev/null || { echo "lintian is missing (scripts/setup.sh installs it)"; exit 1; }
report="$(lintian --fail-on none --display-info "$deb" 2>&1 | grep -v '^running with root privileges' || true)"
echo "$report"
errors="$(grep '^E: ' <<<"$report" | grep -v -E '^E: [^ ]+ bogus-mail-host(-in-debian-changelog)? ' || true)"
[ -z "$errors" ] || { echo "lintian finds errors:"; echo "$errors"; exit 1; }

dpkg-deb -x "$deb" "$scratch/root"
# The changelog's top entry is the package's version; the copyright is in the machine-readable format.
version="$(dpkg-deb -f "$deb" Version)"
zcat "$scratch/root/usr/share/doc/markov-chain-tool/changelog.Debian.gz" | head -1 |
  grep -q "^markov-chain-tool ($version) " ||
  { echo "the changelog's top entry is not version $version"; exit 1; }
head -1 "$scratch/root/usr/share/doc/markov-chain-tool/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'
# The programs carry no symbols, and an extended description follows the summary.
for program in markov markov-batch; do
  file "$scratch/root/usr/bin/$program" | grep -q ', stripped' || { echo "$program is not stripped"; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || { echo "no extended description"; exit 1; }

for path in usr/bin/markov usr/share/applications/org.markovtool.Markov.desktop \
  usr/share/metainfo/org.markovtool.Markov.metainfo.xml \
  usr/share/icons/hicolor/16x16/apps/org.markovtool.Markov.png \
  usr/share/icons/hicolor/256x256/apps/org.markovtool.Markov.png \
  usr/share/man/man1/markov.1.gz usr/share/man/man1/markov-batch.1.gz \
  usr/share/bash-completion/completions/markov-batch \
  usr/share/doc/markov-chain-tool/copyright usr/share/doc/markov-chain-tool/changelog.Debian.gz \
  usr/share/doc/markov-chain-tool/README.md; do
  [ -e "$scratch/root/$path" ] || { echo "missing $path"; exit 1; }
done
# The command's man page has every command, and a section of examples for each.
batch_page="$(zcat "$scratch/root/usr/share/man/man1/markov-batch.1.gz")"
for command in convert changes estimate describe simulate bounds order compare; do
  grep -q "^$command\$" <<<"$batch_page" || { echo "the man page lacks $command"; exit 1; }
  sed -n "/^\.SH ${command^^}\$/,/^\.SH/p" <<<"$batch_page" | grep -q "^markov\\\\-batch $command " ||
    { echo "the man page has no section of examples of $command"; exit 1; }
done
# Both pages format without a warning, as lintian's check runs man, whatis finds their names, and they
# name only files that the package holds.
command -v lexgrog >/dev/null || { echo "man-db is missing (lintian needs it too)"; exit 1; }
for page in markov markov-batch; do
  path="$scratch/root/usr/share/man/man1/$page.1.gz"
  lexgrog "$path" >/dev/null || { echo "whatis finds no name in $page(1)"; exit 1; }
  warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$path" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || { echo "$page(1) formats with warnings:"; echo "$warnings"; exit 1; }
  named="$(zcat "$path" | sed -n '/^\.SH FILES/,/^\.SH /s/^\.I //p' | sed 's/\\-/-/g')"
  [ -n "$named" ] || { echo "$page(1) names no file"; exit 1; }
  while read -r named_path; do
    [ -e "$scratch/root$named_path" ] || { echo "$page(1) names $named_path, which the package lacks"; exit 1; }
  done <<<"$named"
done

# A display number of our own, so parallel runs do not meet.
display=":$((100 + RANDOM % 800))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
display_pid=$!
display_up=no
for _ in $(seq 100); do
  xdpyinfo -display "$display" >/dev/null 2>&1 && { display_up=yes; break; }
  sleep 0.1
done
[ "$display_up" = yes ] || { echo "the virtual display $display did not start"; exit 1; }
env -u QT_QPA_PLATFORM DISPLAY="$display" "$scratch/root/usr/bin/markov" >/dev/null 2>"$scratch/program.err" &
program_pid=$!
for _ in $(seq 100); do
  if xwininfo -display "$display" -root -tree 2>/dev/null | grep -q '"Form1"'; then
    echo "main window is up"
    exit 0
  fi
  if ! kill -0 "$program_pid" 2>/dev/null; then
    echo "the program ended before its window showed; it said:"
    cat "$scratch/program.err"
    exit 1
  fi
  sleep 0.1
done
echo "no main window within 10 s"
exit 1
