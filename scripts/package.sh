#!/usr/bin/env bash
# Builds the Debian package (build/package/ondrik_<version>_<arch>.deb) from a
# release build with Debian's compiler and linker flags, then checks it with
# lintian. Exits non-zero when the build fails or lintian reports an error.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

build=build/package
# Debian's hardening flags, all of them (bind now included).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Only what the package holds is built; cpack then installs it without
# building everything else first.
cmake --preset release -B "$build" -DBUILD_TESTING=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j "$(nproc)" --target ondrik ondrik-cli ondrik-emulator ondrik_packaging_files
rm -f "$build"/ondrik_*.deb
(cd "$build" && cpack -G DEB >/dev/null)

deb=$(ls "$build"/ondrik_*.deb)
echo "== $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends Section
echo "== lintian"
lintian --display-info "$deb" && echo "lintian: no errors"
