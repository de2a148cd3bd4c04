#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the desktop integration with the tools the
# desktops themselves use: the desktop entry, the AppStream file, the project file's MIME type and
# the icons.
set -euo pipefail
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
id=app.quillmere.desktop

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
fail() { echo "install check: $*" >&2; exit 1; }

test -x "$prefix/bin/quillmere" || fail "no executable"
"$prefix/bin/quillmere" --version | grep -qx 'Quillmere 1.1.1' || fail "--version"
# The decoder's, the HTTP client's and the speech engine's commands load from modules found
# relative to the executable.
for module in quillmere-media.so quillmere-net.so quillmere-speech.so; do
  find "$prefix" -path "*/quillmere/$module" | grep -q . || fail "no $module"
done
# The offline engine's worker process, whisper.cpp's libraries and ggml's processor code sit beside them.
find "$prefix" -path "*/quillmere/quillmere-worker" -perm -u+x | grep -q . || fail "no quillmere-worker"
for library in 'libwhisper.so.1' 'libggml.so.0' 'libggml-base.so.0' 'libggml-cpu*.so*'; do
  find "$prefix" -path "*/quillmere/$library" | grep -q . || fail "no $library"
done

desktop-file-validate "$prefix/share/applications/$id.desktop"
grep -q '^MimeType=.*application/x-quillmere-project;' "$prefix/share/applications/$id.desktop" || fail "MimeType"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null ||
  appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml"

# The MIME database built from our entry alone knows the glob and the magic of a project file.
update-mime-database "$prefix/share/mime"
grep -qx '50:application/x-quillmere-project:\*\.qmr' "$prefix/share/mime/globs2" || fail "glob"
grep -q 'application/x-quillmere-project' "$prefix/share/mime/magic" || fail "magic"
grep -q 'application/x-quillmere-project' "$prefix/share/mime/subclasses" || fail "subclass of JSON"

# Each PNG is square and of the size its folder names (width and height sit at bytes 16–23).
for size in 16 22 24 32 48 64 128 256 512; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  test -s "$png" || fail "no $size px icon"
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "$size px icon is ${width}x$height"
done
test -s "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "no scalable icon"
test -s "$prefix/share/man/man1/quillmere.1.gz" || fail "no manual page"
echo "install layout OK"
