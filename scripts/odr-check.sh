#!/usr/bin/env bash
# Links every object of every library of the module into one throw-away shared library with
# link-time optimisation and one-definition-rule diagnostics as errors. A type that two folders
# define differently under one name in one namespace then fails here, and so does a function that
# both define, even while no product links the two folders together. Builds only the module's own
# libraries, in build/odr, with ccache.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh cmake ninja-build g++ ccache

build=build/odr
jobs="${ZYRA_JOBS:-$(nproc)}"

# Every library of the module, as "folder name": the folder under src/ whose CMakeLists.txt
# declares the library zyra_<name>, with zyra_library or zyra_folder_library.
mapfile -t libraries < <(grep -rE --include=CMakeLists.txt '^ *zyra_(folder_)?library\(' src |
  sed -E 's|^src/(.*)/CMakeLists.txt: *zyra_(folder_)?library\(([A-Za-z0-9_]+).*|\1 \3|' | sort -u)
targets=()
archives=()
for library in "${libraries[@]}"; do
  folder=${library% *}
  name=${library#* }
  targets+=("zyra_$name")
  archives+=("$build/src/$folder/libzyra_$name.a")
done

# The archives hold compiler bitcode, which only the compiler's own archiver indexes.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYRA_BUILD_TESTS=OFF \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DCMAKE_C_FLAGS=-flto=auto -DCMAKE_CXX_FLAGS=-flto=auto \
  -DCMAKE_AR="$(command -v gcc-ar)" -DCMAKE_RANLIB="$(command -v gcc-ranlib)" >/dev/null
nice -n 10 cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# Inlined across the whole module, the standard library's string code draws a false bound warning.
g++ -shared -flto=auto -Werror=odr -Wno-stringop-overread -o "$build/odr-check.so" \
  -Wl,--whole-archive "${archives[@]}" -Wl,--no-whole-archive -lpthread -ldl
echo "one definition for every name: ${targets[*]}"
