#!/usr/bin/env bash
# Builds the Debian package from an installed tree: make-deb.sh BUILD_DIR [OUT_DIR]. The package
# lands in OUT_DIR (default BUILD_DIR) as kvrend_VERSION_ARCH.deb; lintian checks it when it is
# installed, unless KVREND_LINTIAN=0.
set -euo pipefail

build=$(cd "${1:?usage: make-deb.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(kvrend VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
arch=$(dpkg --print-architecture)
out=$(mkdir -p "${2:-$build}" && cd "${2:-$build}" && pwd)
work="$out/deb"
root="$work/root"

rm -rf "$work"
mkdir -p "$root"
DESTDIR="$root" cmake --install "$build" --prefix /usr > "$work/install.log"
# What the package must carry for Debian: its copyright and changelog among the docs.
doc="$root/usr/share/doc/kvrend"
cp "$source_dir/packaging/copyright" "$doc/copyright"
gzip -9n -c "$source_dir/packaging/changelog" > "$doc/changelog.gz"
gzip -9n "$doc/README.md" "$root/usr/share/man/man1/kvrend.1"
chmod 0644 "$doc/copyright" "$doc/changelog.gz" "$doc/README.md.gz" \
  "$root/usr/share/man/man1/kvrend.1.gz"
find "$root" -type d -exec chmod 0755 {} +
strip --strip-unneeded --remove-section=.comment --remove-section=.note \
  "$root/usr/lib/kvrend/kvrend" "$root/usr/lib/kvrend/"*.so

mkdir -p "$root/DEBIAN"
# dpkg-shlibdeps reads a package's control file: a minimal one of its own.
mkdir -p "$work/shlibs/debian"
printf 'Source: kvrend\n\nPackage: kvrend\nArchitecture: any\n' > "$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O -l"$root/usr/lib/kvrend" \
  "$root/usr/lib/kvrend/kvrend" "$root/usr/lib/kvrend/"*.so 2> "$work/shlibdeps.log" |
  sed -n 's/^shlibs:Depends=//p')
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat > "$root/DEBIAN/control" <<CONTROL
Package: kvrend
Version: $version
Architecture: $arch
Maintainer: kvrend developers <kvrend@localhost>
Installed-Size: $size
Depends: ${depends:+$depends, }libssl3, cups-daemon
Recommends: ghostscript, cups-filters
Suggests: cups-client
Section: text
Priority: optional
Homepage: https://localhost/kvrend
Description: PostScript rendering plug-in of a laser printer driver, as a CUPS filter
 kvrend runs the kvrend01 PostScript rendering plug-in inside a reference
 driver core on a simulated machine: it writes the PJL job header and the
 PostScript a job needs (job storage, accounting, N-up, finishing, duplex,
 watermarks, media geometry). The package has the kvrend command, the CUPS
 filter kvrend-cups-filter and a PPD for the example queue.
CONTROL
cat > "$root/DEBIAN/postinst" <<'POSTINST'
#!/bin/sh
set -e
# The filter runs as CUPS's user and keeps each queue's state here.
if [ "$1" = configure ] && getent passwd lp > /dev/null; then
  chown lp:lp /var/spool/kvrend
  chmod 0750 /var/spool/kvrend
fi
POSTINST
chmod 0755 "$root/DEBIAN/postinst"
deb="$out/kvrend_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" > /dev/null
echo "$deb"
if [ "${KVREND_LINTIAN:-1}" != 0 ] && command -v lintian > /dev/null; then
  lintian --tag-display-limit 0 "$deb" > "$work/lintian.txt" 2>&1 || true
  grep -v 'running with root privileges' "$work/lintian.txt" | sed 's/^/lintian: /' || true
fi
