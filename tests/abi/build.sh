#!/usr/bin/env bash
# build.sh OUTDIR: builds the slot-checking host twice from AbiHost.cpp, without a C or C++
# library: abi_host_msvc.exe with clang for i686-pc-windows-msvc and lld-link (the Microsoft
# layout), abi_host_gnu.exe with mingw-w64's g++ (the DLLs' own layout).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$1
mkdir -p "$out"
includes=(-I "$here/freestanding" -I "$root/plugin" -I "$root/platform/api")
flags=(-std=c++20 -O1 -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -Wall -Wextra)
mingw_lib=/usr/i686-w64-mingw32/lib

clang++ --target=i686-pc-windows-msvc "${flags[@]}" -nostdlibinc -fms-extensions -mno-stack-arg-probe \
  "${includes[@]}" -c "$here/AbiHost.cpp" -o "$out/abi_host_msvc.obj"
lld-link /nologo /entry:AbiHostEntry /subsystem:console /nodefaultlib /safeseh:no /out:"$out/abi_host_msvc.exe" \
  "$out/abi_host_msvc.obj" "$mingw_lib/libkernel32.a" "$mingw_lib/libole32.a"

i686-w64-mingw32-g++-posix "${flags[@]}" "${includes[@]}" -nostdlib -e _AbiHostEntry "$here/AbiHost.cpp" \
  -o "$out/abi_host_gnu.exe" -lkernel32 -lole32
