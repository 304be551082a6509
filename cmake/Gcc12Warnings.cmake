# GCC 12's optimiser warns about code of libstdc++'s inlined into a few of our
# sources where nothing is wrong: its flow analysis follows paths that cannot
# run. Where no plain rewrite of our line keeps it quiet, the one warning is
# turned off for that source alone, with GCC 12 only and only in optimised
# builds: the Debug builds (the dev and asan presets) keep every warning, as
# an error.
#
#   ondrik_gcc12_false_positive(<warning> <source>...)
#
# <warning> is the option's name without -W, e.g. maybe-uninitialized. Call it
# in the folder whose CMakeLists.txt adds the target of the sources.
#
# Known reports:
#   maybe-uninitialized: the members of an aggregate holding a std::vector,
#     std::string or std::optional, built in place and then moved, taken for
#     unset; a GCC 12 regression, https://gcc.gnu.org/bugzilla/show_bug.cgi?id=105937
#     (under the meta-bug https://gcc.gnu.org/bugzilla/show_bug.cgi?id=24639)
#   stringop-overread: std::memcmp in the ordering of std::vector<uint8_t>
#     keys, with a length it takes for one past the largest object,
#     https://gcc.gnu.org/bugzilla/show_bug.cgi?id=97048 (the meta-bug of
#     bogus -Wstringop-overread warnings)
function(ondrik_gcc12_false_positive warning)
  set(gcc12 "$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,12>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>")
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS
               "$<$<AND:${gcc12},$<NOT:$<CONFIG:Debug>>>:-Wno-${warning}>")
endfunction()
