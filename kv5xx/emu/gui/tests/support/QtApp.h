#pragma once
// The one Qt application object of a test program, made on first use and
// kept until the program ends (catalogues and the QML engine need one), and
// waiting for what the GUI thread's events bring about.

#include <QCoreApplication>
#include <chrono>
#include <functional>

inline void EnsureQtApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "emu_gui_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// Processes this thread's events until `done` holds; false when `deadline`
// passes first.
inline bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}
