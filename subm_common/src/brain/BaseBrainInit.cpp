// The base brain's construction of its storage frame, its initialisation and
// its de-initialisation: where the application core meets the key storage,
// its files, the operation log, the brain's configuration, the watchdog and
// the statistics.

#include <algorithm>
#include <string>
#include <vector>

#include "brain/BaseBrain.h"
#include "brain/BaseController.h"
#include "brain/BrainFlagsEvent.h"
#include "brain/BrainStatistics.h"
#include "diag/Environment.h"
#include "core/Event.h"
#include "core/EventQueue.h"
#include "core/HighResClock.h"
#include "core/MyThread.h"
#include "core/TextConv.h"
#include "brain/WatchDog.h"
#include "core/IDebugLog.h"
#include "diag/ProcessStatistics.h"
#include "fs/IFS.h"
#include "fs/Paths.h"
#include "storage/KeyStorageFiler.h"
#include "storage/KeyStorageLogger.h"

namespace Core {
namespace {

constexpr wchar_t kConfigKey[] = L"BaseBrainConfig";
constexpr wchar_t kOperationLogName[] = L"operation_log";

fs::IFS* FileSystem() {
  static cmn::SharedInstance<fs::implFS> holder;
  return holder.Get();
}

// The stored configuration copied into a new record, or a new default one;
// either way with the brain's own defaults.
std::shared_ptr<BaseBrainConfigValue> LoadConfig(const std::shared_ptr<Storage::IKeyStorage>& storage,
                                                 const BaseBrainConfigDefaults& defaults) {
  std::shared_ptr<BaseBrainConfigValue> config;
  if (auto stored = Storage::GetValue<BaseBrainConfig>(storage, kConfigKey)) {
    config = Storage::CloneValue<BaseBrainConfig>(stored.get());
    // Without a registered factory the copy is made here.
    if (!config) config = std::make_shared<BaseBrainConfigValue>(stored->Record());
  } else {
    config = Storage::CreateValue<BaseBrainConfig>();
    if (!config) config = std::make_shared<BaseBrainConfigValue>();
  }
  config->Defaults = defaults;
  return config;
}

}  // namespace

void BaseBrain::ConstructFrame() {
  processStatistics_ = std::make_shared<HardwareComputation>();
  statisticCollector_ = StatisticCollector::Create();
  filer_ = Storage::KeyStorageFiler::Create();
  // The edit import and the backups use the storage through its proxy, which
  // runs calls at once on the calling thread while the brain thread does not
  // run: they wait for Start, or they would change the storage on the
  // filer's writer thread beside Init.
  filer_->PauseBackupsAndImport();
  operationLogger_ = Storage::KeyStorageLogger::Create();

  if (params_.AppFolder.empty()) {
    cmn::SharedInstance<EnvironmentCommon> environment;
    appFolder_ = environment.Get()->GetAppDir();
  } else {
    appFolder_ = params_.AppFolder;
  }
  fs::NormalizePath(appFolder_);
  storageFolder_ = cmn::ConcatText(appFolder_, params_.StorageFolderName);
  fs::NormalizePath(storageFolder_);
}

ErrInfo BaseBrain::Init() {
  ERRINFO(ei);
  tickTimer_.SetCallback([this] { OnSecondTimer(); });
  const uint64_t frequency = os::GetPerfFrequency();
  eventStatistics_->Init(1, frequency ? 1000.0 / static_cast<double>(frequency) : 1.0);

  std::string localeReport;
  cmn::GetUtf8LocaleStatus(&localeReport);
  if (debugLog_) debugLog_->Write(std::string_view(localeReport));

  AddBrainStatisticsCaptions(*statisticCollector_);

  if (!listening_) {
    ErrInfo added = eventQueue_->AddListener(this);
    if (!added.IsOk()) return added;
    listening_ = true;
  }
  // The storage learns its thread from the thread itself, before any event.
  eventQueue_->SetThreadStartHandler([this] { SetStorageThread(os::GetCurrentThreadId()); });

  // Storage: registered with the filer and loaded from its files.
  const std::wstring backupFolder = fs::CombinePath(storageFolder_, L"backup");
  const std::wstring editFolder = cmn::ConcatText(appFolder_, params_.EditFolderName);
  FileSystem()->CreateDirectory(storageFolder_);
  FileSystem()->CreateDirectory(backupFolder);
  // The edit folder is watched only when it exists at registration: made
  // here, a file dropped into it on a first run is imported too.
  FileSystem()->CreateDirectory(editFolder);
  if (storageIndex_ >= 0) filer_->RemoveStorage(storageIndex_);  // a repeated Init
  storageIndex_ = filer_->AddStorage(storage_, storageFolder_.c_str(), backupFolder.c_str(), editFolder.c_str(),
                                     storageProxy_);
  const bool loaded = filer_->LoadStorage(storageIndex_);

  std::shared_ptr<BaseBrainConfigValue> config = LoadConfig(storage_, params_.ConfigDefaults);
  if (!loaded && !config->IgnoreStorageReadFailure()) {
    // The files and their reasons go with the refusal, so that the program
    // can say on its console what keeps it from starting.
    const std::vector<std::wstring> failures = filer_->GetLoadFailures(storageIndex_);
    ClearSubscriptions();
    DeleteControllers();
    filer_->RemoveStorage(storageIndex_);
    storageIndex_ = -1;
    ei.SetAppError(L"CANNOT READ STORAGE - JSON FILE(S) CORRUPTED");
    for (const std::wstring& failure : failures) ei.AppendError(failure);
    return ei;
  }
  // The record file then holds every key with its effective value.
  storage_->SetValue(kConfigKey, config, nullptr);

  ApplyWatchDogTimeout(config->WatchDogTimeoutSec());

  if (config->OperationLogEnabled()) {
    std::wstring folder = appFolder_ + L"/" + kOperationLogName;
    fs::NormalizePath(folder);
    FileSystem()->CreateDirectory(folder);
    operationLogger_->Start(storage_, {folder, kOperationLogName, config->OperationLogRetentionDays(),
                                       config->OperationLogTotalBytesLimit()});
  }

  if (params_.ClearStorage) storage_->DeleteAllValues();
  if (!params_.InitialValues.empty()) storage_->SetValues(params_.InitialValues, nullptr);

  Subscribe(Sync::kEventDoVoidFunc, [](const Sync::Event& event) {
    static_cast<const Sync::DoVoidFuncEvent&>(event).func();
  });
  Subscribe(Sync::kEventNewSecond, [this](const Sync::Event&) {
    if (watchDog_) watchDog_->Touch();
  });
  Subscribe(Sync::kEventNewMinute, [this](const Sync::Event&) {
    ReportBrainEventStatistics(*eventStatistics_, *statisticCollector_);
  });
  Subscribe(Sync::kEventNewSecond, [this](const Sync::Event&) { processStatistics_->MeasureCpu(); });
  Subscribe(Sync::kEventNewMinute, [this](const Sync::Event&) {
    ReportProcessStatistics(*processStatistics_, *statisticCollector_, debugLog_.get());
  });
  Subscribe(Sync::kEventBrainFlags, [this](const Sync::Event& event) {
    const auto& flags = static_cast<const Sync::BrainFlagsEvent&>(event);
    brainFlag1_ = flags.flag1;
    brainFlag2_ = flags.flag2;
  });
  return ei;
}

void BaseBrain::Deinit() {
  ClearSubscriptions();
  DeleteControllers();
  // The operation log's pending lines are written before the storage goes.
  if (operationLogger_) operationLogger_->Stop();
  if (storageIndex_ >= 0) {
    filer_->RemoveStorage(storageIndex_);
    storageIndex_ = -1;
  }
}

}  // namespace Core
