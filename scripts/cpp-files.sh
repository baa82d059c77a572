# The C++ files of the tree, NUL-separated: sources and headers of every folder of code, not the
# build folders nor templates that CMake fills in (KyrnoVersion.h.in is not C++ until then).
cpp_files() {
    local root="$1"
    find "$root"/{about,app,bench,controller,detector,platform,records,remote,sim,tests,views} \
        -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z
}
