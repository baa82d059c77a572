#!/usr/bin/env bash
# Assembles kyrno_<version>_<arch>.deb from the executables as built: nothing is compiled here.
# The version is the project's (CMakeLists.txt); the changelog and the metainfo's newest release
# must name it, so a new version cannot go out without its entry. Prints the package's path.
#   usage: build-deb.sh VERSION KYRNO KYRNO_SIM OUTPUT_FOLDER
set -euo pipefail

[ $# -eq 4 ] || { echo "usage: $0 VERSION KYRNO KYRNO_SIM OUTPUT_FOLDER" >&2; exit 2; }
version=$1 kyrno=$2 kyrno_sim=$3 output=$4
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
metainfo="$here/org.example.kyrno.metainfo.xml"

fail() { echo "build-deb: $*" >&2; exit 1; }
changelog_version="$(dpkg-parsechangelog -l "$here/changelog" -S Version)"
[ "$changelog_version" = "$version" ] ||
    fail "packaging/changelog's newest entry is $changelog_version: add one for $version"
release_version="$(grep -o -m1 '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)"
[ "$release_version" = "$version" ] ||
    fail "the metainfo's newest release is $release_version: add one for $version"

umask 022
work="$(mktemp -d "${TMPDIR:-/tmp}/kyrno-deb.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# The package's tree, where dpkg-shlibdeps and dpkg-gencontrol look for it: debian/<package>.
root="$work/debian/kyrno"
share="$root/usr/share"

install -d "$root/usr/bin"
# As Debian's own packages are stripped; the version section stays, --version reads it.
for program in "$kyrno" "$kyrno_sim"; do
    strip --strip-unneeded --remove-section=.comment --remove-section=.note \
        -o "$root/usr/bin/$(basename "$program")" "$program"
done
chmod 0755 "$root/usr/bin/"*

install -D -m 0644 "$here/kyrno.desktop" "$share/applications/kyrno.desktop"
install -D -m 0644 "$metainfo" "$share/metainfo/$(basename "$metainfo")"
install -D -m 0644 "$here/kyrno.svg" "$share/icons/hicolor/scalable/apps/kyrno.svg"
for size in 16 22 24 32 48 64 128 256; do
    folder="$share/icons/hicolor/${size}x$size/apps"
    install -d "$folder"
    rsvg-convert -w "$size" -h "$size" "$here/kyrno.svg" -o "$folder/kyrno.png"
    chmod 0644 "$folder/kyrno.png"
done
install -d "$share/man/man1" "$share/doc/kyrno"
for page in kyrno.1 kyrno-sim.1; do
    gzip -9n <"$here/$page" >"$share/man/man1/$page.gz"
done
install -m 0644 "$here/copyright" "$share/doc/kyrno/copyright"
# A lab's Prometheus: an example scrape configuration and alert rules.
install -D -m 0644 -t "$share/doc/kyrno/examples" "$here/prometheus/prometheus.yml" \
    "$here/prometheus/kyrno-alerts.yml"
gzip -9n <"$here/changelog" >"$share/doc/kyrno/changelog.gz"
chmod 0644 "$share/man/man1/"* "$share/doc/kyrno/changelog.gz"

# The dependencies from the libraries the programs link, into the control file.
cp "$here/control" "$here/changelog" "$work/debian/"
install -d "$root/DEBIAN"
(
    cd "$work"
    dpkg-shlibdeps -Tdebian/substvars debian/kyrno/usr/bin/kyrno debian/kyrno/usr/bin/kyrno-sim
    dpkg-gencontrol -v"$version" -Pdebian/kyrno
)
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/"*

mkdir -p "$output"
package="$output/kyrno_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb"
dpkg-deb --root-owner-group --build "$root" "$package" >/dev/null
echo "$package"
