#pragma once
// The one Qt application object of a test program, made on first use and
// kept until the program ends (catalogues and the QML engine need one).

#include <QCoreApplication>

inline void EnsureQtApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "emu_gui_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}
