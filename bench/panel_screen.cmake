# A real QML engine, offscreen, with the panel bridge and the panel views.
find_package(Qt6 REQUIRED COMPONENTS Gui Qml Quick)
target_link_libraries(bench_panel_screen PRIVATE kv5xx_emu_gui vastrel_common_guiplugin Qt6::Gui Qt6::Qml Qt6::Quick)
