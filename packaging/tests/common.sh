# SPDX-License-Identifier: MIT
# Helpers shared by the packaging checks; sourced, not run.

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

need_tool() {
  command -v "$1" >/dev/null || { echo "FAIL: $1 is missing (Debian package: $2)" >&2; exit 1; }
}

# The files a package or an install of this build must hold, relative to the prefix, sorted.
expected_files() {
  local id=$1 sizes=$2 programs=$3 program size
  {
    for program in $programs; do echo "bin/$program"; done
    echo "share/applications/$id.desktop"
    echo "share/metainfo/$id.metainfo.xml"
    echo "share/icons/hicolor/scalable/apps/$id.svg"
    for size in $sizes; do echo "share/icons/hicolor/${size}x${size}/apps/$id.png"; done
  } | LC_ALL=C sort
}

# The value of a key in the [Desktop Entry] group of a desktop file.
desktop_key() {
  sed -n '/^\[Desktop Entry\]/,/^\[/{s/^'"$2"'=//p}' "$1" | head -n 1
}

# Checks the desktop entry, the metainfo and the icons under an installed prefix.
check_desktop_files() {
  local prefix=$1 id=$2 sizes=$3 programs=$4
  local desktop=$prefix/share/applications/$id.desktop
  local metainfo=$prefix/share/metainfo/$id.metainfo.xml
  local out size png exec icon

  if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
    fail "desktop-file-validate $desktop: $out"
  fi
  if ! out=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
    fail "appstreamcli validate --no-net $metainfo: $out"
  fi

  [ "$(desktop_key "$desktop" Name)" = Tarvolen ] || fail "Name is not Tarvolen"
  [ -n "$(desktop_key "$desktop" 'Comment\[zh_CN\]')" ] || fail "no Chinese Comment"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
    || fail "the metainfo does not launch $id.desktop"
  grep -q '<screenshot type="default">' "$metainfo" || fail "the metainfo names no screenshot"
  # Input methods reach the program through the environment; the entry must leave it alone.
  grep -Eq '^Exec=.*(QT_IM_MODULE|env )' "$desktop" && fail "Exec sets the environment"

  icon=$(desktop_key "$desktop" Icon)
  [ "$icon" = "$id" ] || fail "Icon=$icon, expected $id"
  grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" || fail "the scalable icon is not an SVG"
  for size in $sizes; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
    file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png: $(file -b "$png")"
  done

  # A list opened with the program from a file manager comes as its one argument; the types
  # it is offered for are the plain list and the compressed ones.
  exec=$(desktop_key "$desktop" Exec)
  [ "$exec" = "tarvolen %f" ] || fail "Exec=$exec, expected tarvolen %f"
  for type in text/plain application/gzip application/zip application/x-xz application/zstd \
    application/x-bzip2 application/x-7z-compressed application/x-lz4; do
    [[ ";$(desktop_key "$desktop" MimeType)" == *";$type;"* ]] || fail "MimeType lacks $type"
    grep -q "<mediatype>$type</mediatype>" "$metainfo" || fail "the metainfo does not provide $type"
  done
  exec=${exec%% *}
  if [[ " $programs " == *" $exec "* ]]; then
    file -b "$prefix/bin/$exec" | grep -q '^ELF .*executable' || fail "Exec=$exec: $prefix/bin/$exec is no program"
  else
    echo "note: $exec is not part of this build; the program behind Exec is not checked"
  fi
}
