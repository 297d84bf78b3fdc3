#pragma once
// EmuGuiTest::WindowRun: devemu's window started in the program's own order,
// for tests. The entry point's steps come first (the stop signals blocked,
// the application's names, the INI settings folder, the stored interface
// scale, the process debug log), then the runner with the real GUI
// controller factory: the brain initialises on the records stored before
// the run in a temporary storage folder, starts, and the GUI controller runs
// the window (offscreen on a 2560 x 1440 screen, or on the X server the
// environment names). The test's scenario runs on the main thread inside
// the window's event loop, once the brain's start has reached the window
// and the window is shown; when it returns the window closes and the
// runner stops and de-initialises the brain as the program does.
//
// A Qt application is made once per process, so a run belongs in a child
// process of its own: RunWindowInChild ends that process with the number of
// failed checks, the program's own exit code 0 counted as one (0 and
// "WINDOW CHECKS PASSED" on standard error when every check passed), for
// EXPECT_EXIT. Every check and Say line is written to standard error, where
// a failing EXPECT_EXIT shows it.
//
// Life cycle: construct (a temporary folder for the storage and the INI
// settings; the audio devices are those the process's environment offers,
// the test ALSA configuration in the emulator's tests) -> Store the records
// -> Run once -> destroy (folder removed).
//
// Thread affinity: the main thread. InBrain, Change and Read wait for the
// brain thread; Poll and Spin process the window's events while they wait.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QPointF>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "BrainRecords.h"
#include "StoredRecordFile.h"
#include "core/TextConv.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/RecordUpdate.h"
#include "storage/TypedValue.h"
#include "subm_common/tests/support/LogCapture.h"
#include "subm_common/tests/support/TempFiles.h"

class QObject;
class QQuickItem;
class QQuickWindow;

namespace Kv5xx {
class GuiController;
class QmlBridge;
}  // namespace Kv5xx

namespace EmuGuiTest {

class WindowRun {
 public:
  using Scenario = std::function<void(WindowRun&)>;

  WindowRun();
  ~WindowRun();
  WindowRun(const WindowRun&) = delete;
  WindowRun& operator=(const WindowRun&) = delete;

  // Before Run: `record` becomes the stored record under `key`.
  template <class T>
  void Store(const std::wstring& key, const T& record) {
    ErrInfo written = StoreRecordFile(folder_.WidePath() + L"/storage", key, record);
    written.SetChecked();
    Check(written.IsOk(), "record stored before the start: " + cmn::WideToUtf8(key));
  }

  // While the window runs: `record` dropped into the storage's edit folder,
  // which the storage imports (as a user's file) at its next quiet moment.
  template <class T>
  void DropForImport(const std::wstring& key, const T& record) {
    ErrInfo written = StoreRecordFile(folder_.WidePath() + L"/storage-edit", key, record);
    written.SetChecked();
    Check(written.IsOk(), "record dropped for import: " + cmn::WideToUtf8(key));
  }

  // Before Run: the offscreen platform gets one screen of `width` x
  // `height` pixels, without window frames. Unless a test chooses another,
  // the screen is 2560 x 1440, wide enough for every front at its size.
  // A test that names another platform (xcb) keeps it.
  void UseScreen(int width, int height);

  // Runs the program's window with `scenario` in its event loop; the
  // runner's exit code.
  int Run(const Scenario& scenario);

  // The program while the scenario runs.
  Kv5xx::Brain& Brain() const { return *brain_; }
  Kv5xx::GuiController& Gui() const;
  Kv5xx::QmlBridge& Bridge() const;
  QQuickWindow* Window() const;
  const std::string& Folder() const { return folder_.Path(); }
  TestSupport::LogCapture& Log() { return log_; }

  // The window's object of that objectName; null when there is none.
  QObject* Find(const QString& objectName) const;
  QQuickItem* FindItem(const QString& objectName) const;
  // Every window object of that objectName.
  QList<QObject*> FindAll(const QString& objectName) const;

  // Processes the window's events until `done` holds (true) or `timeout`
  // passes (false, after a last look).
  bool Poll(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Processes the window's events for `time`.
  void Spin(std::chrono::milliseconds time);
  // The share of one core the whole process used over `time` (user and
  // system time of every thread by wall time) while the window ran.
  double CpuShareOver(std::chrono::milliseconds time);
  // The window's picture as it is drawn now.
  QImage Grab();
  // The colour of the window's picture at the centre of `item`, or at `at`
  // in the item's own coordinates.
  QColor ColourAt(QQuickItem* item);
  QColor ColourAt(QQuickItem* item, QPointF at);

  // Runs `f` on the brain thread and waits for it.
  void InBrain(const std::function<void()>& f);
  // Stores a copy of the record under `key` changed by `change`, on the
  // brain thread (its subscribers see the change as any other store).
  template <class T>
  void Change(const std::wstring& key, const std::function<void(T&)>& change) {
    InBrain([&] {
      const bool found = Kv5xx::ModifyRecord<T>(*brain_->GetStorage(), key, Kv5xx::StoreWhen::Always, change,
                                                L"Test::Change");
      Check(found, "record to change: " + cmn::WideToUtf8(key));
    });
  }
  template <class T>
  T Read(const std::wstring& key) {
    T result;
    if (!brain_ || !EmuTest::ReadInBrain(*brain_, key, result)) Check(false, "the brain thread ran a read");
    return result;
  }

  // Records one check; its line on standard error says whether it held.
  bool Check(bool ok, const std::string& what);
  int Failures() const { return failures_; }
  static void Say(const std::string& text);

 private:
  static void OnApplicationMade();
  void StartScenario();

  TestSupport::TempFolder folder_{"emu_gui_window"};
  TestSupport::LogCapture log_{TestSupport::LogCapture::Filters::kLift};
  Scenario scenario_;
  Kv5xx::Brain* brain_ = nullptr;
  int failures_ = 0;
};

// Runs the window in this (child) process: `prepare` stores the records,
// `scenario` runs in the window's loop. Ends the process (see above).
[[noreturn]] void RunWindowInChild(const std::function<void(WindowRun&)>& prepare,
                                   const WindowRun::Scenario& scenario);

// The expected end of a RunWindowInChild process, for EXPECT_EXIT's pattern.
inline constexpr const char* kWindowChecksPassed = "WINDOW CHECKS PASSED";

}  // namespace EmuGuiTest
