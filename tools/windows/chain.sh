#!/bin/bash
# Builds the game's Windows x86-64 libraries from Debian's source packages
# with mingw-w64, into PREFIX. Each finished step leaves a stamp, so a run
# that failed part-way resumes where it stopped.
#   chain.sh PREFIX SRC_CACHE WORK_DIR
set -euo pipefail

PREFIX=$1 SRC=$2 WORK=$3
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/deps.sh"
J=${SKL_WINDOWS_JOBS:-6}
HOST=x86_64-w64-mingw32
GCC_LIB=$(dirname "$($HOST-gcc-posix -print-libgcc-file-name)")
WINE64=$(wine64_path)
mkdir -p "$PREFIX"/{bin,lib/pkgconfig,include,share} "$PREFIX/.stamps" "$SRC" "$WORK"

export WINEPREFIX="$WORK/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig:/usr/$HOST/lib/pkgconfig"
unset PKG_CONFIG_PATH

sed -e "s|@PREFIX@|$PREFIX|g" "$HERE/mingw64.cmake.in" >"$PREFIX/share/mingw64.cmake"
sed -e "s|@PREFIX@|$PREFIX|g" -e "s|@WINE64@|$WINE64|g" "$HERE/cross.ini.in" >"$PREFIX/share/cross.ini"
TOOLCHAIN="$PREFIX/share/mingw64.cmake"
CROSS="$PREFIX/share/cross.ini"

# One package at a time: apt-get source fails as a whole when any file of
# any named package is missing. When only the Debian diff is missing, the
# upstream tarball alone is used.
fetch() {  # fetch DEBIAN_SOURCE_NAME -> prints the unpacked folder
  local name=$1 dir="$WORK/src/$1"
  if [ ! -d "$dir" ]; then
    mkdir -p "$WORK/src"
    if ! ls "$SRC/${name}"_*.dsc >/dev/null 2>&1; then
      (cd "$SRC" && apt-get source --download-only -qq "$name" >/dev/null 2>&1) || true
    fi
    local dsc
    dsc=$(ls "$SRC/${name}"_*.dsc | head -n1)
    if ! dpkg-source -x --no-check "$dsc" "$dir.tmp" >/dev/null 2>&1; then
      rm -rf "$dir.tmp"; mkdir -p "$dir.tmp"
      tar -xf "$(ls "$SRC/${name}"_*.orig.tar.* | head -n1)" -C "$dir.tmp" --strip-components=1
    fi
    mv "$dir.tmp" "$dir"
  fi
  echo "$dir"
}

step() {  # step NAME: true when NAME still has to run
  [ ! -f "$PREFIX/.stamps/$1" ] && echo "== $1" >&2
}
done_step() { touch "$PREFIX/.stamps/$1"; }

cmake_build() {  # cmake_build SRC_DIR BUILD_NAME [cmake args...]
  local s=$1 b="$WORK/build/$2"; shift 2
  cmake -S "$s" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@" >/dev/null
  cmake --build "$b" -j"$J" >/dev/null
  cmake --install "$b" >/dev/null
}

meson_build() {  # meson_build SRC_DIR BUILD_NAME [meson args...]
  local s=$1 n=$2 b="$WORK/build/$2"; shift 2
  rm -rf "$b"
  meson setup "$b" "$s" --cross-file "$CROSS" --prefix "$PREFIX" --libdir lib \
    --default-library=shared --buildtype=release --wrap-mode=nodownload "$@" >"$WORK/$n.meson.log" 2>&1 \
    || { tail -n 40 "$WORK/$n.meson.log"; return 1; }
  ninja -C "$b" -j"$J" >"$WORK/$n.ninja.log" 2>&1 || { tail -n 40 "$WORK/$n.ninja.log"; return 1; }
  ninja -C "$b" install >/dev/null
}

auto_build() {  # auto_build SRC_DIR [configure args...] (in the source folder)
  local s=$1; shift
  (cd "$s" && ./configure --host=$HOST --prefix="$PREFIX" --enable-shared --disable-static \
      CPPFLAGS="-I$PREFIX/include -I/usr/$HOST/include" LDFLAGS="-L$PREFIX/lib -L/usr/$HOST/lib" \
      "$@" >"$WORK/$(basename "$s").configure.log" 2>&1 \
      || { tail -n 40 "$WORK/$(basename "$s").configure.log"; exit 1; }
   make -j"$J" >"$WORK/$(basename "$s").make.log" 2>&1 || { tail -n 40 "$WORK/$(basename "$s").make.log"; exit 1; }
   make install >/dev/null)
}

if step expat; then
  d=$(fetch expat)
  # Debian's security patches test XML_DTD with #if, so it needs a value.
  sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$d/expat/expat_config.h.cmake"
  cmake_build "$d/expat" expat -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_SHARED_LIBS=ON
  done_step expat
fi

if step libpng; then
  auto_build "$(fetch libpng1.6)"
  done_step libpng
fi

if step pixman; then
  meson_build "$(fetch pixman)" pixman -Dtests=disabled -Dgtk=disabled -Dlibpng=disabled -Dopenmp=disabled
  done_step pixman
fi

if step freetype; then
  meson_build "$(fetch freetype)" freetype -Dzlib=system -Dpng=enabled -Dharfbuzz=disabled \
    -Dbrotli=disabled -Dtests=disabled
  done_step freetype
fi

if step pcre2; then
  auto_build "$(fetch pcre2)" --enable-unicode --disable-pcre2grep-libz --disable-pcre2grep-libbz2
  done_step pcre2
fi

if step libffi; then
  auto_build "$(fetch libffi)" --disable-docs
  done_step libffi
fi

if step fribidi; then
  meson_build "$(fetch fribidi)" fribidi -Ddocs=false
  done_step fribidi
fi

# glib wants a libintl; the game shows no translated glib messages, so a
# stub that hands every message back is enough.
if step libintl; then
  cp "$HERE/libintl/libintl.h" "$PREFIX/include/"
  $HOST-gcc-posix -O2 -c "$HERE/libintl/libintl.c" -I"$PREFIX/include" -o "$WORK/libintl.o"
  $HOST-ar rcs "$PREFIX/lib/libintl.a" "$WORK/libintl.o"
  done_step libintl
fi

if step glib; then
  meson_build "$(fetch glib2.0)" glib -Dtests=false -Dnls=disabled -Dman=false -Dgtk_doc=false \
    -Dsysprof=disabled -Dlibelf=disabled
  done_step glib
fi

if step fontconfig; then
  meson_build "$(fetch fontconfig)" fontconfig -Ddoc=disabled -Dnls=disabled -Dtests=disabled \
    -Dtools=enabled -Dcache-build=disabled
  done_step fontconfig
fi

if step cairo; then
  d=$(fetch cairo)
  # Debian's symbol regex clashes with the cairo.def the Windows link uses.
  sed -i 's/ -export-symbols-regex \\^cairo_\.\*//' "$d/src/Makefile.am" "$d/util/cairo-gobject/Makefile.am"
  # gtk-doc's macros are in cairo's tree; only its tool is missing, and the
  # manual is not built.
  (cd "$d" && GTKDOCIZE=true autoreconf -fi >"$WORK/cairo.autoreconf.log" 2>&1) \
    || { tail -n 40 "$WORK/cairo.autoreconf.log"; exit 1; }
  # _FORTIFY_SOURCE, on by default here, needs libssp.
  (cd "$d" && ./configure --host=$HOST --prefix="$PREFIX" --enable-shared --disable-static \
      CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib -L$GCC_LIB" LIBS=-lssp \
      --enable-win32 --enable-win32-font --enable-png --enable-ft --enable-fc --enable-gobject \
      --disable-xlib --disable-xcb --disable-script --disable-ps --disable-pdf --disable-svg \
      --disable-interpreter --disable-trace --disable-gtk-doc >"$WORK/cairo.configure.log" 2>&1 \
      || { tail -n 40 "$WORK/cairo.configure.log"; exit 1; }
   for sub in src util/cairo-gobject; do
     make -C $sub -j"$J" >"$WORK/cairo.make.log" 2>&1 || { tail -n 40 "$WORK/cairo.make.log"; exit 1; }
     make -C $sub install >/dev/null   # with their .pc files
   done)
  cp "$GCC_LIB/libssp-0.dll" "$PREFIX/bin/"
  done_step cairo
fi

if step harfbuzz; then
  meson_build "$(fetch harfbuzz)" harfbuzz -Dglib=enabled -Dgobject=enabled -Dcairo=disabled \
    -Dchafa=disabled -Dicu=disabled -Dfreetype=enabled -Dgdi=enabled -Dtests=disabled \
    -Dintrospection=disabled -Ddocs=disabled
  done_step harfbuzz
fi

if step pango; then
  meson_build "$(fetch pango1.0)" pango -Dgtk_doc=false -Dintrospection=disabled -Dinstall-tests=false \
    -Dfontconfig=enabled -Dsysprof=disabled -Dlibthai=disabled -Dcairo=enabled -Dxft=disabled \
    -Dfreetype=enabled
  done_step pango
fi

if step sdl2; then
  cmake_build "$(fetch libsdl2)" sdl2 -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_TESTS=OFF
  done_step sdl2
fi

if step googletest; then
  cmake_build "$(fetch googletest)" googletest -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
  done_step googletest
fi

if step nlohmann; then
  cmake_build "$(fetch nlohmann-json3)" nlohmann -DJSON_BuildTests=OFF
  done_step nlohmann
fi

# What every program built with this compiler loads.
cp "$GCC_LIB/libgcc_s_seh-1.dll" "$GCC_LIB/libstdc++-6.dll" "$GCC_LIB/libssp-0.dll" \
   "/usr/$HOST/lib/libwinpthread-1.dll" "/usr/$HOST/lib/zlib1.dll" "$PREFIX/bin/"
touch "$PREFIX/.complete"
echo "Windows libraries ready in $PREFIX" >&2
