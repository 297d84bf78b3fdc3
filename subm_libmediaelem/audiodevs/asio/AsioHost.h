#pragma once
// The host side of ASIO, our own: the records and calls through which a
// host talks to the one loaded ASIO driver, the list of installed drivers
// and the loader. On this platform drivers are in-process objects that
// register themselves by name (AsioDriverRegistry); a normal run has none,
// tests register a loopback driver.
//
//   AsioDrivers loader;
//   if (loader.loadDriver(L"My Driver")) { AsioDriverInfo info; ASIOInit(&info); ... ASIOExit(); }
//   loader.removeCurrentDriver();
//
// The ASIO... calls go to the current driver and answer kAsioNotPresent when
// none is loaded. Error codes and sample-type values are those of the ASIO
// standard.
//
// Thread affinity: loading, removing and the ASIO... calls come from the
// host's controlling thread, one at a time; the driver calls the callbacks
// on its own thread. The registry may be used from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audiodevs/AudioDeviceRef.h"

namespace media {

using AsioError = int32_t;
constexpr AsioError kAsioOk = 0;
constexpr AsioError kAsioSuccess = 0x3f4847a0;
constexpr AsioError kAsioNotPresent = -1000;
constexpr AsioError kAsioHwMalfunction = -999;
constexpr AsioError kAsioInvalidParameter = -998;
constexpr AsioError kAsioInvalidMode = -997;
constexpr AsioError kAsioSpNotAdvancing = -996;
constexpr AsioError kAsioNoClock = -995;
constexpr AsioError kAsioNoMemory = -994;

// Sample types (values of the ASIO standard).
enum AsioSampleType : int32_t {
  kAsioInt16Msb = 0,
  kAsioInt24Msb = 1,
  kAsioInt32Msb = 2,
  kAsioFloat32Msb = 3,
  kAsioFloat64Msb = 4,
  kAsioInt32Msb16 = 8,
  kAsioInt32Msb18 = 9,
  kAsioInt32Msb20 = 10,
  kAsioInt32Msb24 = 11,
  kAsioInt16Lsb = 16,
  kAsioInt24Lsb = 17,
  kAsioInt32Lsb = 18,
  kAsioFloat32Lsb = 19,
  kAsioFloat64Lsb = 20,
  kAsioInt32Lsb16 = 24,
  kAsioInt32Lsb18 = 25,
  kAsioInt32Lsb20 = 26,
  kAsioInt32Lsb24 = 27,
  kAsioDsdInt8Lsb1 = 32,
  kAsioDsdInt8Msb1 = 33,
  kAsioDsdInt8Ner8 = 40,
};

// "ASIOSTInt16MSB" and so on; empty for any other value.
std::wstring AsioSampleTypeName(int32_t type);
// Bytes per sample of the types that have a size here (0 for the others).
uint32_t AsioSampleBytes(int32_t type);

struct AsioDriverInfo {
  int32_t asioVersion = 2;
  int32_t driverVersion = 0;
  char name[32] = {};
  char errorMessage[124] = {};
  void* sysRef = nullptr;
};

struct AsioBufferInfo {
  int32_t isInput = 0;
  int32_t channelNum = 0;
  void* buffers[2] = {nullptr, nullptr};
};

struct AsioChannelInfo {
  int32_t channel = 0;
  int32_t isInput = 0;
  int32_t isActive = 0;
  int32_t channelGroup = 0;
  int32_t type = 0;
  char name[32] = {};
};

// The driver's time record; this host does not read it.
struct AsioTime;

struct AsioCallbacks {
  void (*bufferSwitch)(int32_t index, int32_t directProcess) = nullptr;
  void (*sampleRateDidChange)(double rate) = nullptr;
  int32_t (*asioMessage)(int32_t selector, int32_t value, void* message, double* opt) = nullptr;
  AsioTime* (*bufferSwitchTimeInfo)(AsioTime* params, int32_t index, int32_t directProcess) = nullptr;
};

// One ASIO driver object.
class IAsioDriver {
 public:
  virtual ~IAsioDriver() = default;
  virtual bool Init(void* sysHandle) = 0;
  // Up to 31 characters and a terminating zero.
  virtual void GetDriverName(char* name) = 0;
  virtual int32_t GetDriverVersion() = 0;
  // Up to 123 characters and a terminating zero.
  virtual void GetErrorMessage(char* text) = 0;
  virtual AsioError Start() = 0;
  virtual AsioError Stop() = 0;
  virtual AsioError GetChannels(int32_t* inputs, int32_t* outputs) = 0;
  virtual AsioError GetLatencies(int32_t* input, int32_t* output) = 0;
  virtual AsioError GetBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity) = 0;
  virtual AsioError GetSampleRate(double* rate) = 0;
  virtual AsioError SetSampleRate(double rate) = 0;
  virtual AsioError GetChannelInfo(AsioChannelInfo* info) = 0;
  virtual AsioError CreateBuffers(AsioBufferInfo* infos, int32_t count, int32_t bufferSize,
                                  const AsioCallbacks* callbacks) = 0;
  virtual AsioError DisposeBuffers() = 0;
  virtual AsioError OutputReady() = 0;
};

// The installed drivers: a name and a factory each. Names are unique; a
// second registration of a name replaces the first.
class AsioDriverRegistry {
 public:
  using Factory = std::function<std::unique_ptr<IAsioDriver>()>;
  static void Register(const std::wstring& name, Factory factory);
  static void Unregister(const std::wstring& name);
  // In registration order.
  static std::vector<std::wstring> Names();
  static std::unique_ptr<IAsioDriver> Create(const std::wstring& name);
};

// The drivers installed when it was made, by id 0 ... count - 1.
class AsioDriverList {
 public:
  static constexpr size_t kNameBufferChars = 128;

  AsioDriverList();
  virtual ~AsioDriverList() = default;

  size_t GetDriverCount() const { return names_.size(); }
  // Appends {name, direction, ASIO} per driver in id order; a name of 128
  // characters or more keeps its first 124 and ends in "...".
  void GetDriverNames(std::vector<AudioDeviceRef>& list, AudioDeviceType direction) const;

 private:
  std::vector<std::wstring> names_;
};

// Loads the current driver of the process.
class AsioDrivers {
 public:
  virtual ~AsioDrivers() = default;
  // Makes the named driver the current one (replacing a loaded one); false
  // when no driver of that name is installed.
  bool loadDriver(const std::wstring& name);
  // Destroys the current driver.
  void removeCurrentDriver();
};

AsioError ASIOInit(AsioDriverInfo* info);
AsioError ASIOExit();
AsioError ASIOStart();
AsioError ASIOStop();
AsioError ASIOGetChannels(int32_t* inputs, int32_t* outputs);
AsioError ASIOGetLatencies(int32_t* input, int32_t* output);
AsioError ASIOGetBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity);
AsioError ASIOGetSampleRate(double* rate);
AsioError ASIOSetSampleRate(double rate);
AsioError ASIOGetChannelInfo(AsioChannelInfo* info);
AsioError ASIOCreateBuffers(AsioBufferInfo* infos, int32_t count, int32_t bufferSize, const AsioCallbacks* callbacks);
AsioError ASIODisposeBuffers();
AsioError ASIOOutputReady();

}  // namespace media
