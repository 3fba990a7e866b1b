# ORVANE_PROGRAMS: the programs this build makes. The window programs are
# left out of a build without a window, orvane-report out of one without a
# manager for this machine's drives.
set(ORVANE_PROGRAMS)
foreach(program IN ITEMS orvane orvane-demo orvane-report)
  if(TARGET ${program})
    list(APPEND ORVANE_PROGRAMS ${program})
  endif()
endforeach()
