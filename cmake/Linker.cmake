# Every change to the program's library links a dozen test executables again, each carrying its
# debug information: lld links them in a fraction of the time ld.bfd takes. scripts/setup.sh
# installs it; without it the compiler's default linker is used.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KYRNO_HAVE_LLD)
if(KYRNO_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()
