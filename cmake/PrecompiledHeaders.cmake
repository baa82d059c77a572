# Most of the time a translation unit takes to compile goes on parsing the Qt and GoogleTest
# headers it includes, the same few hundred thousand lines each time. Each set below is parsed
# once, by the target that holds it, and the targets whose compile flags agree with the holder's
# reuse it (the compiler refuses a header precompiled under other flags, and -Winvalid-pch with
# -Werror makes that refusal fail the build). Only system headers go in: a change to our own
# headers recompiles just what includes them. Configure with
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON to check that every file includes what it uses.

# Few headers, those nearly every file includes anyway (<QWidget> brings most of Qt Core and Qt
# GUI with it): a larger set made a bigger file to load than it saved in parsing.
set(KYRNO_PRECOMPILED <functional> <memory> <optional> <string> <vector> <QString> <QWidget>)

# Holder: the platform core, which every Qt target of ours links.
target_precompile_headers(kyrno_platform PRIVATE ${KYRNO_PRECOMPILED})
# Holder: the test main, which every GoogleTest executable on Qt links.
target_precompile_headers(kyrno_test_main PRIVATE ${KYRNO_PRECOMPILED} <gtest/gtest.h>)

# GCC 12 with any precompiled header warns falsely (-Warray-bounds, inside std::string's
# concatenation) about the run record's static header line; that one file is compiled without.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${PROJECT_SOURCE_DIR}/records/RunRecord.cpp TARGET_DIRECTORY kyrno_records
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endif()

# A build without the unit tests (KYRNO_UNIT_TESTS) lacks some of the targets named.
function(kyrno_reuse_precompiled_headers holder)
    foreach(target ${ARGN})
        if(TARGET ${target})
            target_precompile_headers(${target} REUSE_FROM ${holder})
        endif()
    endforeach()
endfunction()

kyrno_reuse_precompiled_headers(kyrno_platform
    kyrno_platform_qt kyrno_platform_sim kyrno_about kyrno_controller kyrno_records kyrno_views
    kyrno_app kyrno
    kyrno_sim kyrno_sim_pty kyrno_sim_console)
kyrno_reuse_precompiled_headers(kyrno_test_main
    kyrno_platform_tests kyrno_platform_real_tests kyrno_sim_tests kyrno_cal3300_tests
    kyrno_cal3300_types_tests kyrno_records_tests kyrno_views_tests kyrno_app_tests
    kyrno_app_real_tests kyrno_about_tests)

# What the sanitizer build leaves out: the programs that run against real peers, the random
# days, the benchmarks. The test folder's programs without GoogleTest (the random days, the panel
# with a test operator) share neither holder's flags and are compiled without.
if(NOT KYRNO_SANITIZE)
    kyrno_reuse_precompiled_headers(kyrno_platform kyrno-sim bench_trap_run bench_record_stall)
    kyrno_reuse_precompiled_headers(kyrno_test_main
        kyrno_trap_run_tests kyrno_controller_link_tests kyrno_fault_matrix_tests
        kyrno_controller_real_tests kyrno_days_tests)
endif()
