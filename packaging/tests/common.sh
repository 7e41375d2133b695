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

# The files one component installs, relative to the prefix, sorted. Its program is listed only
# when this build has it.
# Arguments: component, application id, icon sizes, programs of this build.
expected_files() {
  local component=$1 id=$2 sizes=$3 programs=$4 size
  {
    [[ " $programs " == *" $component "* ]] && echo "bin/$component"
    echo "share/man/man1/$component.1.gz"
    echo "share/man/zh_CN/man1/$component.1.gz"
    case $component in
      tarvolen)
        echo "share/applications/$id.desktop"
        echo "share/tarvolen/open-with/applications/$id.OpenList.desktop"
        echo "share/tarvolen/open-with/applications/mimeinfo.cache"
        echo "lib/environment.d/60-tarvolen.conf"
        echo "share/metainfo/$id.metainfo.xml"
        echo "share/icons/hicolor/scalable/apps/$id.svg"
        for size in $sizes; do echo "share/icons/hicolor/${size}x${size}/apps/$id.png"; done
        ;;
      tarvolen-filter)
        echo "share/bash-completion/completions/tarvolen-filter"
        echo "share/zsh/vendor-completions/_tarvolen-filter"
        ;;
    esac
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
  local open_with=$prefix/share/tarvolen/open-with/applications/$id.OpenList.desktop
  local metainfo=$prefix/share/metainfo/$id.metainfo.xml
  local out size png exec icon entry

  for entry in "$desktop" "$open_with"; do
    if ! out=$(desktop-file-validate "$entry" 2>&1) || [ -n "$out" ]; then
      fail "desktop-file-validate $entry: $out"
    fi
  done
  if ! out=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1); then
    fail "appstreamcli validate --pedantic --no-net $metainfo: $out"
  fi
  # Only the id's own form is remarked on: "example" is a reserved top-level domain the
  # validator does not know, and the last part of an id is capitalised as desktop entries are.
  out=$(grep -E '^[EWIP]: ' <<<"$out" | grep -Ev ': (cid-maybe-not-rdns|cid-contains-uppercase-letter) ' || true)
  [ -z "$out" ] || fail "appstreamcli validate --pedantic --no-net $metainfo remarks: $out"
  grep -q '<screenshot' "$metainfo" && fail "the metainfo names a screenshot no address serves"
  grep -q 'GBK' "$metainfo" && grep -q 'UTF-8' "$metainfo" || fail "the metainfo does not say it reads GBK and UTF-8"

  [ "$(desktop_key "$desktop" Name)" = Tarvolen ] || fail "Name is not Tarvolen"
  [ -n "$(desktop_key "$desktop" 'Comment\[zh_CN\]')" ] || fail "no Chinese Comment"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
    || fail "the metainfo does not launch $id.desktop"
  grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metainfo names no MIT project licence"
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
  # it is offered for are the plain list and the compressed ones, by the hidden entry alone.
  exec=$(desktop_key "$desktop" Exec)
  [ "$exec" = "tarvolen %f" ] || fail "Exec=$exec, expected tarvolen %f"
  [ "$(desktop_key "$open_with" Exec)" = "$exec" ] || fail "the open-with entry runs $(desktop_key "$open_with" Exec)"
  [ "$(desktop_key "$open_with" Icon)" = "$id" ] || fail "the open-with entry has another icon"
  [ "$(desktop_key "$open_with" NoDisplay)" = true ] || fail "the open-with entry shows in the menus beside the window's"
  [ -z "$(desktop_key "$desktop" MimeType)" ] || fail "the menu entry claims file types: $(desktop_key "$desktop" MimeType)"
  for type in text/plain application/gzip application/zip application/x-xz application/zstd \
    application/x-bzip2 application/x-7z-compressed application/x-lz4; do
    [[ ";$(desktop_key "$open_with" MimeType)" == *";$type;"* ]] || fail "the open-with entry's MimeType lacks $type"
    grep -q "<mediatype>$type</mediatype>" "$metainfo" || fail "the metainfo does not provide $type"
  done
  exec=${exec%% *}
  if [[ " $programs " == *" $exec "* ]]; then
    file -b "$prefix/bin/$exec" | grep -q '^ELF .*executable' || fail "Exec=$exec: $prefix/bin/$exec is no program"
  else
    echo "note: $exec is not part of this build; the program behind Exec is not checked"
  fi
}

# Checks the documentation a package of one component holds: the copyright file in Debian's
# machine-readable form with the text of LICENSE, and the Debian changelog for this version.
# Arguments: the unpacked package's /usr, component, version, the source tree's LICENSE.
check_package_documentation() {
  local prefix=$1 component=$2 version=$3 license=$4
  local doc=$prefix/share/doc/$component copyright changelog out

  copyright=$doc/copyright
  head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "$copyright: no DEP-5 Format line"
  grep -qx 'Files: \*' "$copyright" || fail "$copyright: no Files: * paragraph"
  grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$license")" "$copyright" \
    || fail "$copyright: the copyright line differs from LICENSE's"
  [ "$(grep -cx 'License: Expat' "$copyright")" -eq 2 ] || fail "$copyright: the Expat licence is not named and stated"
  # The stated licence, indented and with " ." for its blank lines, is LICENSE's from the grant on.
  diff <(awk 'stated { print } /^License: Expat$/ && ++seen == 2 { stated = 1 }' "$copyright" \
         | sed -e 's/^ //' -e 's/^\.$//') \
       <(sed -n '/^Permission is hereby granted/,$p' "$license") >/dev/null \
    || fail "$copyright: the licence text differs from LICENSE"

  changelog=$doc/changelog.Debian.gz
  gzip -t "$changelog" 2>/dev/null || fail "$changelog is not gzip data"
  local plain
  plain=$(mktemp)
  zcat "$changelog" >"$plain"
  if out=$(dpkg-parsechangelog -l "$plain" -S Version 2>&1); then
    [ "$out" = "$version" ] || fail "$changelog: the latest entry is $out, the package $version"
  else
    fail "$changelog: dpkg-parsechangelog: $out"
  fi
  rm -f "$plain"
}

# Checks the manual pages of one component under an installed prefix, in both languages,
# compressed, with a proper NAME line and no groff warning.
# Arguments: prefix, component.
check_manual_pages() {
  local prefix=$1 component=$2 page whatis out
  for page in "$prefix/share/man/man1/$component.1.gz" "$prefix/share/man/zh_CN/man1/$component.1.gz"; do
    gzip -t "$page" 2>/dev/null || { fail "$page is not gzip data"; continue; }
    whatis=$(lexgrog "$page" 2>&1) || fail "lexgrog $page: $whatis"
    [[ $whatis == *": \"$component - "* ]] || fail "$page: NAME line is '$whatis'"
    out=$(cd "$(dirname "$page")/.." && LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
          "$page" 2>&1 >/dev/null) || fail "man $page failed"
    [ -z "$out" ] || fail "$page: groff says: $out"
  done
  zcat "$prefix/share/man/zh_CN/man1/$component.1.gz" | grep -q '^\.SH 名称' \
    || fail "the zh_CN page of $component is not in Chinese"
}
