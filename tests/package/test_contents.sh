#!/usr/bin/env bash
# The Debian package that tools/package built: lintian finds no error, and unpacked it holds the
# program with its libraries found through a relative RUNPATH, the sample database, the README, a
# valid menu entry and AppStream file, and the icon as SVG and in every PNG size.
#   bash tests/package/test_contents.sh <folder of the .deb> <the build's sample database>
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"
debs=("$1"/custlist_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "not one package in $1: ${debs[*]}"
deb=${debs[0]}
sample=$2

# lintian: no error (warnings and notes are shown).
lintian --fail-on error --display-level '>=info' "$deb" >"$E2E_ARTIFACTS/lintian.txt" 2>&1 ||
    { cat "$E2E_ARTIFACTS/lintian.txt" >&2; fail "lintian reports errors"; }
cat "$E2E_ARTIFACTS/lintian.txt" >&2

depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6widgets6 libsqlite3-0 libc6 qt6-translations-l10n; do
    [[ ", $depends" == *", $dep"* ]] || fail "Depends has no $dep: $depends"
done

root=$E2E_WORK/root
dpkg-deb -x "$deb" "$root"
triplet=$(gcc -print-multiarch)
libdir=usr/lib/$triplet/custlist
for f in usr/bin/custlist $libdir/libplatform.so $libdir/libcomponents.so $libdir/libapp.so \
    usr/share/doc/custlist/copyright usr/share/doc/custlist/changelog.gz \
    usr/share/doc/custlist/README.md.gz \
    usr/share/man/man1/custlist.1.gz; do
    [ -f "$root/$f" ] || fail "no $f in the package"
done
cmp "$root/usr/share/custlist/dbdemos.sqlite" "$sample" || fail "the packaged sample is not the build's"
zcat "$root/usr/share/doc/custlist/README.md.gz" | cmp - "$(dirname "${BASH_SOURCE[0]}")/../../README.md" ||
    fail "the packaged README is not the repository's"

# Libraries: a RUNPATH relative to the file, and every one of them resolved from the system or
# from the unpacked tree, with nothing on LD_LIBRARY_PATH.
runpath() { readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p'; }
expect_eq "$(runpath "$root/usr/bin/custlist")" "\$ORIGIN/../lib/$triplet/custlist" "the program's RUNPATH"
for lib in platform components app; do
    expect_eq "$(runpath "$root/$libdir/lib$lib.so")" "\$ORIGIN" "lib$lib's RUNPATH"
done
resolved=$(env -i ldd "$root/usr/bin/custlist")
printf '%s\n' "$resolved" >"$E2E_ARTIFACTS/ldd.txt"
! grep -q "not found" <<<"$resolved" || fail "unresolved libraries: $resolved"
for lib in platform components app; do
    grep -qF "lib$lib.so => $root/usr/bin/../lib/$triplet/custlist/lib$lib.so" <<<"$resolved" ||
        fail "lib$lib.so is not the package's own: $resolved"
done

# The menu entry and the AppStream file.
desktop=$root/usr/share/applications/org.example.custlist.desktop
metainfo=$root/usr/share/metainfo/org.example.custlist.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the menu entry"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli rejects the metainfo"
for line in "Name=Customer List" "Name[ja]=顧客リスト" "Categories=Office;Database;" \
    "Exec=custlist" "Icon=org.example.custlist"; do
    grep -qxF "$line" "$desktop" || fail "the menu entry has no line '$line'"
done

# The icon: the SVG, and each PNG of its size.
icons=$root/usr/share/icons/hicolor
[ -s "$icons/scalable/apps/org.example.custlist.svg" ] || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256; do
    read -r w h _ < <(png_info "$icons/${size}x$size/apps/org.example.custlist.png")
    expect_eq "${w}x$h" "${size}x$size" "the ${size}x$size icon's size"
done
pass "lintian without errors; libraries, sample, menu entry, AppStream file and icons in place"
