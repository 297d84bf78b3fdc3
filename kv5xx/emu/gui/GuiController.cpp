/*
 * Runs the window's Qt application and event loop and switches its language. The bridge is made
 * together with the controller, so updates can be queued to it before Run has made the
 * application, the translators and the engine. A language change is cut into steps that go through
 * the bridge to the main thread and look at the members only when they run. Run loads the root
 * component last, once the language and the context object are in place.
 */
#include "kv5xx/emu/gui/GuiController.h"

#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaEnum>
#include <QtCore/QMetaObject>
#include <QtCore/QSocketNotifier>
#include <QtCore/QThread>
#include <QtCore/QTranslator>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlError>
#include <QtQuickControls2/QQuickStyle>
#include <utility>

#include "brain/StopSignals.h"
#include "core/IDebugLog.h"
#include "diag/Environment.h"
#include "kv5xx/emu/core/EmuRunner.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuUserConfig.h"
#include "kv5xx/emu/gui/QmlBridge.h"
#include "storage/TypedValue.h"
#include "vastrel_common/gui/EnumValueMaps.h"

namespace Kv5xx {

using VastrelCommon::Ui::UiLanguage;

GuiController::CatalogueFolders GuiController::DefaultCatalogueFolders() {
  return {QStringLiteral(":/vastrel/common/translations/"), QStringLiteral(":/kv5xx/emu/translations/"),
          QStringLiteral(":/qt_common_gui/translations/")};
}

GuiController::GuiController(Brain& brain, ControllerId id, QUrl rootUrl, CatalogueFolders catalogues)
    : Controller(brain, id),
      log_(cmn::SharedInstance<EnvironmentCommon>().Get()->GetDebugLog()),
      rootUrl_(std::move(rootUrl)),
      catalogues_(std::move(catalogues)),
      bridge_(std::make_unique<QmlBridge>(brain)) {
  // Comes last because the handlers take the address of the bridge made above.
  SubscribeRecordsAndScreens();
}

GuiController::~GuiController() {
  CancelStorageSubscriptions();
  // The resets are spelled out because the implicit order, the reverse of declaration, would
  // destroy the bridge before the engine that refers to it.
  qtCommonGuiTranslator_.reset();
  commonTranslator_.reset();
  emulatorTranslator_.reset();
  // The window goes before the object its bindings read.
  engine_.reset();
  bridge_.reset();
  // Goes after the engine, since windows must not outlive the application object.
  application_.reset();
  log_.reset();
}

void GuiController::Log(const std::wstring& text) const { WriteLog(log_, 0, logPrefix_ + text); }

void GuiController::InGuiThread(std::function<void()> f) { DoInGuiThread(bridge_.get(), std::move(f)); }

void GuiController::SetRtpInputState(int value) {
  if (value != 0 && value != 1) return;
  QmlBridge* bridge = bridge_.get();
  InGuiThread([bridge, value] { bridge->setRtpInputStreamActive(value == 0); });
}

// Null until Run has made the translators; LoadTranslation then does nothing.
QTranslator* GuiController::TranslatorOf(Catalogue catalogue) const {
  switch (catalogue) {
    case Common: return commonTranslator_.get();
    case Emulator: return emulatorTranslator_.get();
    case QtCommonGui: return qtCommonGuiTranslator_.get();
  }
  return nullptr;
}

void GuiController::ChangeUiLanguage(UiLanguage language) {
  // Each catalogue brings its own load, re-translate and state text step, so one change makes nine
  // steps.
  for (Catalogue catalogue : {Common, Emulator, QtCommonGui}) ApplyLanguage(language, catalogue);
}

void GuiController::ApplyLanguage(UiLanguage language, Catalogue catalogue) {
  // Each step reads the members when it runs on the main thread: a change
  // handed over before Run finds the translators and the engine made.
  InGuiThread([this, language, catalogue] { LoadTranslation(language, catalogue); });
  InGuiThread([this] {
    if (engine_) engine_->retranslate();
  });
  // Re-translating the engine evaluates QML bindings again; texts the bridge holds need this
  // separate step.
  InGuiThread([this] {
    if (bridge_) bridge_->updateStateTexts();
  });
}

void GuiController::LoadTranslation(UiLanguage language, Catalogue catalogue) {
  QTranslator* translator = TranslatorOf(catalogue);
  if (!translator) return;
  // Removing a translator that is not installed does no harm, so the first call needs no special
  // case. After a failed load it stays removed and the source texts show.
  QCoreApplication::removeTranslator(translator);
  if (language == UiLanguage::en_US) return;
  // For ru_RU the emulator's file is ":/kv5xx/emu/translations/ru_RU"; load tries the .qm suffix
  // by itself.
  const QString file =
      catalogues_[catalogue] + QString::fromLatin1(QMetaEnum::fromType<UiLanguage>().valueToKey(static_cast<int>(language)));
  if (translator->load(file)) {
    QCoreApplication::installTranslator(translator);
  } else {
    Log(L"Failed to load translation: " + file.toStdWString());
  }
}

void GuiController::OnQmlWarnings(const QList<QQmlError>& warnings) {
  for (const QQmlError& warning : warnings) Log(L"QML warning: " + warning.toString().toStdWString());
}

int GuiController::Run(int& argc, char** argv) {
  // The style has to be chosen before any QML that imports Qt Quick Controls is loaded.
  QQuickStyle::setStyle(QStringLiteral("Fusion"));
  // Qt keeps the reference to argc, so argc and argv must stay valid until the destructor deletes
  // the application, which is after Run has returned.
  application_ = std::make_unique<QGuiApplication>(argc, argv);
  commonTranslator_ = std::make_unique<QTranslator>();
  emulatorTranslator_ = std::make_unique<QTranslator>();
  qtCommonGuiTranslator_ = std::make_unique<QTranslator>();

  UiLanguage language = UiLanguage::en_US;
  if (const auto& proxy = GetBrain().GetStorageProxy()) {
    if (const auto user = Storage::GetValue<EmuUserConfig>(proxy, EmuUserConfigKey()))
      language = VastrelCommon::Ui::ToUiLanguage(user->Record().Language);
  }
  // Runs before the engine exists, so its re-translate step is skipped and the root component is
  // created in the chosen language straight away.
  ChangeUiLanguage(language);

  // The colour scheme is left to the system: the views' colour-scheme
  // singleton reads it from the palette (no style hint for it before Qt 6.8).
  engine_ = std::make_unique<QQmlApplicationEngine>();
  engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
  QObject::connect(bridge_.get(), &QmlBridge::uiLanguageChanged, engine_.get(), &QQmlEngine::retranslate);
  QObject::connect(
      engine_.get(), &QQmlEngine::warnings, engine_.get(),
      [this](const QList<QQmlError>& warnings) { OnQmlWarnings(warnings); }, Qt::DirectConnection);
  // The handler above writes the warnings to the log, so they are not printed a second time.
  engine_->setOutputWarningsToStandardError(false);
  // Must precede load: the bindings look this name up while the root component is being created.
  engine_->rootContext()->setContextProperty(QStringLiteral("QmlKv5xxBridge"), bridge_.get());
  application_->setWindowIcon(QIcon(QString::fromLatin1(kWindowIcon)));
  engine_->load(rootUrl_);
  // load returns nothing; an empty list of root objects is how its failure shows.
  if (engine_->rootObjects().isEmpty()) {
    Log(L"Failed to load QML engine");
    return -1;
  }

  // SIGINT, SIGTERM and SIGHUP end the loop as closing the window does.
  const int stopDescriptor = Core::OpenStopSignalDescriptor(kConsoleStopSignals);
  std::unique_ptr<QSocketNotifier> stopNotifier;
  if (stopDescriptor >= 0) {
    stopNotifier = std::make_unique<QSocketNotifier>(stopDescriptor, QSocketNotifier::Read);
    QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, application_.get(), [stopDescriptor] {
      if (Core::ReadStopSignalDescriptor(stopDescriptor)) QCoreApplication::quit();
    });
  }
  const int result = QGuiApplication::exec();
  // The notifier must be gone before its descriptor is closed, or it would watch a number that is
  // no longer valid.
  stopNotifier.reset();
  if (stopDescriptor >= 0) ::close(stopDescriptor);
  return result;
}

std::unique_ptr<Core::BaseController> CreateGuiController(Brain& brain, ControllerId id) {
  return std::make_unique<GuiController>(brain, id);
}

}  // namespace Kv5xx
