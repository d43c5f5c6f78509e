# What the Windows test program leaves out, and why; everything else runs under Wine
# (scripts/test-windows.sh). Sets windows_left_out (paths under tests/) from test_sources.
#  - CUPS, which the Windows command does not have: all of host/cups/.
#  - Files that render with Ghostscript, run the kvrend command as a POSIX child (through a
#    shell or fork/exec and its exit status) or call POSIX directly (links, modes, owners,
#    signals, TMPDIR): found by their includes, so a new such file is left out too.
set(windows_left_out)
set(windows_posix_marks
  "^#include <(unistd|fcntl|spawn|signal|poll|dirent|dlfcn|sys/[a-z]+)\\.h>"
  "^#include \"support/(command_run|program_run|pjl_print|ghostscript|sheet_checker)\\.h\"")
foreach(source ${test_sources})
  file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${source})
  set(leave FALSE)
  if(relative MATCHES "^host/cups/")
    set(leave TRUE)
  else()
    foreach(mark ${windows_posix_marks})
      file(STRINGS ${source} hits REGEX "${mark}")
      if(hits)
        set(leave TRUE)
      endif()
    endforeach()
  endif()
  if(leave)
    list(APPEND windows_left_out ${relative})
  endif()
endforeach()
list(LENGTH windows_left_out windows_left_out_count)
message(STATUS "Windows test program: ${windows_left_out_count} test files left out (tests/windows_left_out.cmake)")
