# Helpers for the program's QML modules (vastrel_common.gui, qt_common_gui,
# emu.gui), each built with qt_add_qml_module as a static library whose
# plug-in the program imports with Q_IMPORT_QML_PLUGIN.
#
# vt_add_qml_catalogue(<target> PREFIX <resource folder> LANGUAGE <name>
#                      TS_FILES <files...>)
# Compiles the .ts files of one language with lrelease into one catalogue
# <name>.qm (messages of all the files merged) and puts it into a resource
# bundle of <target> at <resource folder>/<name>.qm, for example
# PREFIX /kv5xx/emu/translations LANGUAGE ru_RU gives
# ":/kv5xx/emu/translations/ru_RU.qm". A module keeps one catalogue per
# language; to add texts, add messages to a listed .ts file or list one more
# .ts file.
function(vt_add_qml_catalogue target)
  cmake_parse_arguments(C "" "PREFIX;LANGUAGE" "TS_FILES" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS LinguistTools)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_catalogue)
  set(_qm ${_dir}/${C_LANGUAGE}.qm)
  set(_ts)
  foreach(_file ${C_TS_FILES})
    get_filename_component(_abs ${_file} ABSOLUTE)
    list(APPEND _ts ${_abs})
  endforeach()
  add_custom_command(OUTPUT ${_qm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND Qt6::lrelease -silent ${_ts} -qm ${_qm}
    DEPENDS ${_ts} Qt6::lrelease
    COMMENT "Catalogue ${C_LANGUAGE} of ${target}"
    VERBATIM)
  qt_add_resources(${target} ${target}_catalogue_${C_LANGUAGE}
    PREFIX ${C_PREFIX}
    BASE ${_dir}
    FILES ${_qm})
endfunction()

# vt_add_qml_prefer_files(<target> <module folder> <subfolders...>)
# Puts a qmldir holding only "prefer :/qt/qml/<module folder>/" into each
# subfolder of the module's resource folder, in a bundle of its own, so that
# a QML file of a subfolder loaded by its own URL still finds the module's
# files in the resources. Such a qmldir lists no types, so a file that uses a
# type of its own module imports the module by its URI (import emu.gui), not
# by the folder.
function(vt_add_qml_prefer_files target module_folder)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_prefer)
  set(_files)
  foreach(_sub ${ARGN})
    file(MAKE_DIRECTORY ${_dir}/${_sub})
    file(WRITE ${_dir}/${_sub}/qmldir "prefer :/qt/qml/${module_folder}/\n")
    list(APPEND _files ${_dir}/${_sub}/qmldir)
  endforeach()
  qt_add_resources(${target} ${target}_prefer
    PREFIX /qt/qml/${module_folder}
    BASE ${_dir}
    FILES ${_files})
endfunction()
