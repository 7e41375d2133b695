#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# On a fresh user's profile with no default set anywhere, the window must not become the opener
# of text files or archives, and must still be offered for them. The component is installed
# into a temporary root beside a text editor's and an archive manager's entries whose names sort
# after the window's, as both tools break ties by name; the data folders are those the session
# gets from the window's environment.d file.
# Arguments: build dir, application id.
set -euo pipefail
build=$1 id=$2
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need_tool xdg-mime xdg-utils
need_tool gio libglib2.0-bin
need_tool update-desktop-database desktop-file-utils

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
cmake --install "$build" --prefix "$root/usr" --component tarvolen >"$tmp/install.log" 2>&1 \
  || { cat "$tmp/install.log"; exit 1; }
system_apps=$root/usr/share/applications
stand_in() {
  printf '[Desktop Entry]\nType=Application\nName=%s\nExec=true %%f\nMimeType=%s\n' "$2" "$3" >"$system_apps/$1"
}
stand_in org.example.TextEditor.desktop "Text Editor" 'text/plain;'
stand_in org.example.ArchiveManager.desktop "Archive Manager" \
  'application/gzip;application/zip;application/x-xz;application/zstd;application/x-bzip2;application/x-7z-compressed;application/x-lz4;'
# As the package's trigger does for the system's folder; the window's own folder brings its
# cache, which must be what the tool writes.
update-desktop-database "$system_apps"
own_apps=$root/usr/share/tarvolen/open-with/applications
mkdir "$tmp/fresh-cache"
cp "$own_apps/$id.OpenList.desktop" "$tmp/fresh-cache/"
update-desktop-database "$tmp/fresh-cache"
diff "$tmp/fresh-cache/mimeinfo.cache" "$own_apps/mimeinfo.cache" >&2 \
  || fail "the installed mimeinfo.cache is not what update-desktop-database writes"

# The session's data folders: the file's value, with the system's folders and the window's own
# (named under the prefix this build was configured for) in the temporary root.
line=$(grep '^XDG_DATA_DIRS=' "$root/usr/lib/environment.d/60-tarvolen.conf")
data_dirs=$(XDG_DATA_DIRS=$root/usr/share/ bash -c "echo \"${line#XDG_DATA_DIRS=}\"")
appended=${data_dirs##*:}
[[ $data_dirs == "$root/usr/share/:/"*/share/tarvolen/open-with ]] \
  || fail "the session's data folders would be $data_dirs"
data_dirs=${data_dirs%:*}:$root/usr/share/tarvolen/open-with
echo "the session's data folders: the system's, then $appended"
fresh() {
  # The tools pass over an entry whose program is not on the path, so the installed one is.
  env -i PATH="$root/usr/bin:$PATH" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share" \
    XDG_CACHE_HOME="$tmp/home/.cache" XDG_CONFIG_DIRS="$tmp/etc/xdg" XDG_DATA_DIRS="$1" "${@:2}"
}
mkdir -p "$tmp/home" "$tmp/etc/xdg"

# Each check once with the window's folders, and once with its open-with entry moved into the
# system's folder, where it must win: that shows the profile can tell the two apart.
check_types() {
  local dirs=$1 expect_default=$2 type default registered
  for type in text/plain application/zip application/gzip application/x-7z-compressed; do
    default=$(fresh "$dirs" xdg-mime query default "$type")
    registered=$(fresh "$dirs" gio mime "$type" 2>&1 | sed -n '/^Registered applications:/,/^Recommended/p')
    if [ "$expect_default" = no ]; then
      [[ $default != "$id"* ]] || fail "xdg-mime query default $type: $default"
      [[ $(fresh "$dirs" gio mime "$type" | head -n 1) != *"$id"* ]] || fail "gio mime $type: the window is the default"
      grep -q "$id.OpenList.desktop" <<<"$registered" || fail "gio mime $type does not offer the window: $registered"
    else
      [[ $default == "$id"* ]] || fail "with the entry in the system's folder, $type defaults to $default"
    fi
  done
}
check_types "$data_dirs" no
mv "$own_apps/$id.OpenList.desktop" "$system_apps/"
update-desktop-database "$system_apps"
check_types "$root/usr/share/" yes

[ "$failures" -eq 0 ] || exit 1
echo "a fresh profile opens text files and archives with the editor and archive manager, and offers the window"
