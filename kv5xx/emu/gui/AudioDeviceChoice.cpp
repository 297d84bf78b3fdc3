/*
 * Enumerates the platform driver's capture or playback devices, picks one by a fragment of its
 * name and turns the names into a list for QML. The three functions keep no state: the list the
 * first one returns is the input of the other two, and an empty list passes through both without
 * an error.
 */
#include "kv5xx/emu/gui/AudioDeviceChoice.h"

#include <QString>
#include <QVariantMap>

#include "audiodevs/AudioSystem.h"

namespace Kv5xx {

std::vector<media::AudioDeviceRef> ListPlatformAudioDevices(media::AudioDeviceType direction) {
  std::vector<media::AudioDeviceRef> devices;
  media::AudioSystem* audio = media::AudioSystem::GetInstance();
  if (!audio) return devices;
  const std::vector<media::AudioDriverType> drivers = {media::AudioDriverType::Platform};
  if (direction == media::AudioDeviceType::Capture) {
    audio->GetCaptureDevices(devices, drivers, true);
  } else {
    audio->GetPlaybackDevices(devices, drivers, true);
  }
  return devices;
}

std::optional<media::AudioDeviceRef> selectAudioDevice(const std::vector<media::AudioDeviceRef>& list,
                                                       const std::wstring& name) {
  if (list.empty()) return std::nullopt;
  if (!name.empty()) {
    for (const media::AudioDeviceRef& device : list) {
      // A case-sensitive substring match in which list order decides: with "USB Mic 2" listed
      // before "USB Mic", the name "USB Mic" picks the former.
      if (device.name.find(name) != std::wstring::npos) return device;
    }
  }
  return list.front();
}

QVariantList AudioDeviceNames(const std::vector<media::AudioDeviceRef>& list) {
  QVariantList names;
  names.reserve(static_cast<qsizetype>(list.size()));
  for (const media::AudioDeviceRef& device : list) {
    names.append(QVariantMap{{QStringLiteral("string"), QString::fromStdWString(device.name)}});
  }
  return names;
}

}  // namespace Kv5xx
