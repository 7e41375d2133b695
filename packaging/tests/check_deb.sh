#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks, package by package, the control fields, the file list and the files of the Debian
# packages built from the source package, and the debug symbols packages beside them.
# Arguments: the folder of the built packages, application id, icon sizes, programs of this
# build, components (all three space-separated), Debian version, one-line description of the
# project, and the packages of the libraries the programs load only when they need them (a
# CMake list).
set -euo pipefail
out=$1 id=$2 sizes=$3 programs=$4 components=$5 version=$6 summary=$7 loaded=${8//;/ }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
license=$here/../../LICENSE
need_tool dpkg-deb dpkg
need_tool dpkg-shlibdeps dpkg-dev
need_tool desktop-file-validate desktop-file-utils
need_tool appstreamcli appstream
need_tool file file
need_tool readelf binutils
need_tool lexgrog man-db

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
arch=$(dpkg --print-architecture)

# Package names of a relationship field, one per line, alternatives and versions dropped.
names_in() { tr ',|' '\n\n' <<<"$1" | sed -e 's/(.*//' -e 's/[[:space:]]//g' -e '/^$/d'; }

built=$(cd "$out" && ls -- *.deb | LC_ALL=C sort)
wanted=$(for component in $components; do
           echo "${component}_${version}_$arch.deb"
           [[ " $programs " == *" $component "* ]] && echo "$component-dbgsym_${version}_$arch.deb"
         done | LC_ALL=C sort)
[ "$built" = "$wanted" ] || fail "dpkg-buildpackage wrote $(echo $built), expected $(echo $wanted)"

for component in $components; do
  deb=$out/${component}_${version}_$arch.deb
  [ -f "$deb" ] || continue
  field() { dpkg-deb -f "$deb" "$1"; }
  expect_field() {
    local value
    value=$(field "$1")
    [ "$value" = "$2" ] || fail "$component: $1: '$value', expected '$2'"
  }
  expect_field Package "$component"
  # dpkg leaves Source out where it is the package's own name.
  source_name=$(field Source)
  [ "${source_name:-$(field Package)}" = tarvolen ] || fail "$component: Source: '$source_name', expected tarvolen"
  expect_field Version "$version"
  expect_field Architecture "$arch"
  expect_field Section utils
  expect_field Priority optional
  expect_field Homepage https://brenmoth.example
  field Maintainer | grep -Eq '^[^<]+ <[^@> ]+@[^> ]+>$' || fail "$component: Maintainer: '$(field Maintainer)'"

  description=$(field Description)
  synopsis=$(head -n 1 <<<"$description")
  case $component in
    tarvolen) [ "$synopsis" = "$summary" ] || fail "$component: Description begins '$synopsis'" ;;
    *) [[ $synopsis == "$summary"* && $synopsis != "$summary" ]] || fail "$component: Description begins '$synopsis'" ;;
  esac
  [ "$(wc -l <<<"$description")" -ge 3 ] || fail "$component: Description has no long text"
  for says in GBK UTF-8 compressed; do
    grep -q "$says" <<<"$description" || fail "$component: the long description does not say it reads $says lists"
  done
  # Debian's limit: the long description is read on an 80-column terminal.
  long=$(awk 'NR > 1 && length($0) > 80' <<<"$description")
  [ -z "$long" ] || fail "$component: description lines longer than 80 characters: $long"

  depends=$(field Depends)
  if [[ " $programs " == *" $component "* ]]; then
    # The libraries loaded on demand are no link of the program: the package names them itself.
    [ -n "$loaded" ] || fail "no packages of libraries loaded on demand were given"
    for lib in libc6 libstdc++6 $loaded; do
      names_in "$depends" | grep -qx "$lib" || fail "$component: Depends lacks $lib: $depends"
    done
    # Every dependency comes from this machine's libraries, so each must be installed here.
    for name in $(names_in "$depends"); do
      dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null | grep -qx installed \
        || fail "$component: Depends names $name, which is not installed here"
    done
  else
    [ -z "$depends" ] || fail "a package without its program depends on: $depends"
  fi
  # The two packages share no file, so neither needs the other.
  names_in "$depends" | grep -Eqx 'tarvolen|tarvolen-filter' && fail "$component depends on the other package"
  case $component in
    tarvolen)
      if [[ " $programs " == *" tarvolen "* ]]; then
        for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6; do
          names_in "$depends" | grep -qx "$lib" || fail "tarvolen: Depends lacks $lib: $depends"
        done
        names_in "$(field Recommends)" | grep -qx fonts-wqy-microhei || fail "no CJK font recommended"
        # The link label hands its address to xdg-open.
        names_in "$(field Recommends)" | grep -qx xdg-utils || fail "xdg-utils is not recommended"
        if compgen -G '/var/lib/apt/lists/*_Packages' >/dev/null; then
          for name in $(names_in "$(field Recommends)") $(names_in "$(field Suggests)"); do
            apt-cache show --no-all-versions "$name" >/dev/null 2>&1 || fail "apt knows no package $name"
          done
        fi
      fi
      ;;
    tarvolen-filter)
      # A server installs the batch command without any graphical library.
      for name in $(names_in "$depends"); do
        case $name in
          libqt6gui6 | libqt6widgets6 | libqt6svg6 | libqt6dbus6 | libgl1 | libx11-6 | libxcb1 | libwayland-client0 \
            | libfontconfig1 | libfreetype6 | fonts-*)
            fail "tarvolen-filter depends on the graphical package $name: $depends" ;;
        esac
      done
      [ -z "$(field Recommends)$(field Suggests)" ] || fail "tarvolen-filter recommends or suggests: \
$(field Recommends) $(field Suggests)"
      ;;
  esac

  # The file list: exactly the expected files under /usr, owned by root, with the usual modes.
  listing=$(dpkg-deb -c "$deb")
  actual=$(awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' <<<"$listing" | LC_ALL=C sort)
  expected=$( (expected_files "$component" "$id" "$sizes" "$programs"
               echo "share/doc/$component/copyright"
               echo "share/doc/$component/changelog.Debian.gz"
               echo "share/lintian/overrides/$component") | LC_ALL=C sort)
  [ "$actual" = "$expected" ] || fail "$component: package files differ from the expected list:
$(diff <(echo "$expected") <(echo "$actual") || true)"
  while read -r mode owner _ _ _ path _; do
    [ "$owner" = root/root ] || fail "$path is owned by $owner"
    case $mode in
      d*) [ "$mode" = drwxr-xr-x ] || fail "$path has mode $mode" ;;
      *)
        case $path in
          ./usr/bin/*) [ "$mode" = -rwxr-xr-x ] || fail "$path has mode $mode" ;;
          *) [ "$mode" = -rw-r--r-- ] || fail "$path has mode $mode" ;;
        esac
        ;;
    esac
  done <<<"$listing"

  # What the package unpacks is as valid as an install, and its program finds its libraries.
  root=$tmp/root-$component
  dpkg-deb -x "$deb" "$root"
  [ "$component" = tarvolen ] && check_desktop_files "$root/usr" "$id" "$sizes" "$programs"
  check_manual_pages "$root/usr" "$component"
  check_package_documentation "$root/usr" "$component" "$version" "$license"
  if [[ " $programs " == *" $component "* ]]; then
    program=$root/usr/bin/$component
    file -b "$program" | grep -q ', stripped' || fail "$component is not stripped"
    # Stripped as Debian strips: the compiler's notes go too.
    readelf -S -W "$program" | grep -Eq '[[:space:]]\.comment[[:space:]]' && fail "$component keeps its .comment section"
    missing=$(ldd "$program" | grep 'not found' || true)
    [ -z "$missing" ] || fail "$component: $missing"
    # Its symbols are in the debug package, under the program's build id.
    build_id=$(readelf -n "$program" | sed -n 's/^ *Build ID: *//p')
    dbgsym=$out/$component-dbgsym_${version}_$arch.deb
    if [ -z "$build_id" ]; then
      fail "$component has no build id"
    elif [ -f "$dbgsym" ]; then
      dpkg-deb -c "$dbgsym" | grep "/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug$" >/dev/null \
        || fail "$(basename "$dbgsym") has no symbols for build id $build_id"
    fi
  fi
  echo "package $(basename "$deb"): $(echo "$actual" | wc -l) files, Depends: ${depends:-none}"
done

[ "$failures" -eq 0 ] || exit 1
echo "packages valid: $(echo $built)"
