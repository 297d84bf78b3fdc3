#pragma once
// A running emulator brain for the fuzzers that hand their input to its
// controllers: made in a fresh temporary folder in console mode, with no
// server addresses (its server client connects nowhere), its records
// shaped by the fuzzer before the start, and functions run on its brain
// thread as the brain's events would be. The fuzzer keeps one for the whole
// run and never destroys it; libFuzzer leaves through exit(), and an exit
// handler stops the brain first, while the static tables its threads use
// (the record writer's name tables, made before it) still stand. A brain
// that cannot be made aborts.
//
// Thread affinity: made on the fuzzing thread, which also calls exit(); Run
// waits for the brain thread.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/TextConv.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/BrainTypes.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/RecordUpdate.h"

namespace fuzz {

class FuzzEmuBrain {
 public:
  // `prepare` changes the records before the start, on this thread.
  FuzzEmuBrain(const char* name, const std::function<void(FuzzEmuBrain&)>& prepare) {
    std::string folder = (std::filesystem::temp_directory_path() / (std::string(name) + ".XXXXXX")).string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    brain_ = std::make_unique<Kv5xx::Brain>(Kv5xx::BrainMode::Console, cmn::Utf8ToWide(folder));
    if (!brain_->Init().IsOk()) std::abort();
    Change<Kv5xx::EmuNetConfig>(Kv5xx::EmuNetConfigKey(), [](Kv5xx::EmuNetConfig& net) {
      net.ServerAIpAddrMain.clear();
      net.ServerBIpAddrMain.clear();
      net.ServerAIpAddrReserve.clear();
      net.ServerBIpAddrReserve.clear();
    });
    if (prepare) prepare(*this);
    if (!brain_->Start().IsOk()) std::abort();
    Running() = this;
    std::atexit([] {
      if (FuzzEmuBrain* running = Running()) {
        running->brain_->Stop();
        running->brain_->Deinit();
      }
    });
  }

  Kv5xx::Brain& Get() { return *brain_; }

  // Stores a changed copy of the record under `key` (on the brain thread
  // once the brain runs).
  template <class T, class F>
  void Change(const std::wstring& key, F change) {
    if (!Kv5xx::ModifyRecord<T>(*brain_->GetStorage(), key, Kv5xx::StoreWhen::Always, change, L"fuzzer")) {
      std::abort();
    }
  }

  // Runs `fn` on the brain thread and waits for it.
  void Run(const std::function<void()>& fn) {
    if (!brain_->DoVoidFuncSync(fn)) std::abort();
  }

  // The controller under `id`; aborts when there is none of type C.
  template <class C>
  C& Controller(Kv5xx::ControllerId id) {
    C* controller = brain_->GetController<C>(static_cast<int32_t>(id));
    if (controller == nullptr) std::abort();
    return *controller;
  }

 private:
  static FuzzEmuBrain*& Running() {
    static FuzzEmuBrain* running = nullptr;
    return running;
  }

  std::unique_ptr<Kv5xx::Brain> brain_;
};

}  // namespace fuzz
