# The front-panel peer lives with the emulator's tests.
if(TARGET emu_front_panel_peer)
  target_link_libraries(bench_front_panel PRIVATE kv5xx_emu_core_whole emu_front_panel_peer)
else()
  set_target_properties(bench_front_panel PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
