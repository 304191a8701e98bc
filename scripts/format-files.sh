# Sourced by check-format.sh and format.sh: format_files prints, NUL-separated, the tracked C++
# files the layout applies to. Generated files keep their generator's layout.
format_files() {
    git ls-files -z -- '*.cpp' '*.h' ':!:platform/linux/CodePageTables.cpp'
}
