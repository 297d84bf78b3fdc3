#include "vastrel_common/gui/EnumConvert.h"

#include <QtCore/QMetaEnum>
#include <QtCore/QSet>
#include <QtCore/QVariantMap>

#include <algorithm>

namespace VastrelCommon {
namespace Ui {

namespace {

QVariantMap MakeItem(int number, const QString& text) {
  return QVariantMap{{QStringLiteral("number"), number}, {QStringLiteral("string"), text}};
}

// One item per key of the namespace's enumeration `enumName` whose value is
// not in `excluded`, in declaration order; the text from `toText`.
template <typename Enum, typename ToText>
QVariantList BuildList(const char* enumName, const QSet<int>& excluded, ToText toText) {
  QVariantList list;
  const QMetaObject& namespaceMeta = VastrelCommon::Ui::staticMetaObject;
  const int index = namespaceMeta.indexOfEnumerator(enumName);
  if (index < 0) return list;
  const QMetaEnum metaEnum = namespaceMeta.enumerator(index);
  for (int key = 0; key < metaEnum.keyCount(); ++key) {
    const int value = metaEnum.value(key);
    if (excluded.contains(value)) continue;
    list.append(MakeItem(value, toText(static_cast<Enum>(value))));
  }
  return list;
}

template <typename Enum>
QSet<int> ToSet(const QList<Enum>& values) {
  QSet<int> set;
  for (Enum value : values) set.insert(static_cast<int>(value));
  return set;
}

void SortByText(QVariantList& list) {
  std::sort(list.begin(), list.end(), [](const QVariant& a, const QVariant& b) {
    return a.toMap().value(QStringLiteral("string")).toString().toLower() <
           b.toMap().value(QStringLiteral("string")).toString().toLower();
  });
}

}  // namespace

EnumConvert::EnumConvert() {
  allStreamingProtocols_ = BuildList<StreamingProtocol>(
      "StreamingProtocol", {}, [this](StreamingProtocol v) { return streamingProtocolToStr(v); });
  allDectCtrlTypes_ =
      BuildList<DectCtrlType>("DectCtrlType", {}, [this](DectCtrlType v) { return dectCtrlTypeToStr(v); });
  allLanguages_ = BuildList<UiLanguage>("UiLanguage", {}, [this](UiLanguage v) { return interfaceLanguageToStr(v); });
  allNoiseReductionLevels_ = BuildList<NoiseReductionLevel>(
      "NoiseReductionLevel", {}, [this](NoiseReductionLevel v) { return noiseReductionLevelToStr(v); });
}

EnumConvert::~EnumConvert() = default;

QString EnumConvert::streamingProtocolToStr(StreamingProtocol streaming_protocol) const {
  switch (streaming_protocol) {
    case StreamingProtocol::RtpOverUdp: return QStringLiteral("UDP");
    case StreamingProtocol::RtpOverTcp: return QStringLiteral("TCP");
  }
  return {};
}

QString EnumConvert::deviceTypeToStr(DeviceType dev_type) const {
  switch (dev_type) {
    case DeviceType::None: return tr("None");
    case DeviceType::KV514: return tr("KV-514");
    case DeviceType::Desktop: return tr("Abonent");
    case DeviceType::KV511: return tr("KV-511");
    case DeviceType::KV512: return tr("KV-512");
    case DeviceType::KV513: return tr("KV-513");
    case DeviceType::KV513QR: return tr("KV-513 Belt Pack");
    case DeviceType::KV515: return tr("KV-515");
    case DeviceType::KV518: return tr("KV-518");
    case DeviceType::KV520: return tr("KV-520");
    case DeviceType::KV522: return tr("KV-522");
    case DeviceType::KV526: return tr("KV-526");
    case DeviceType::KV526Z: return tr("KV-526Z");
    case DeviceType::KV530: return tr("KV-530");
    case DeviceType::KV534: return tr("KV-534");
    case DeviceType::KV542: return tr("KV-542");
    case DeviceType::KV550: return tr("KV-550");
    case DeviceType::KV550W: return tr("KV-550W");
    case DeviceType::SipProxy: return tr("SIP proxy");
    case DeviceType::Trunk: return tr("Trunk");
    case DeviceType::Ingest: return tr("Ingest");
    case DeviceType::Virtual: return tr("Virtual device");
    case DeviceType::DECT: return tr("DECT");
    case DeviceType::KV517: return tr("KV-517");
    case DeviceType::Zontra: return tr("Zontra");
  }
  return {};
}

QString EnumConvert::dectCtrlTypeToStr(DectCtrlType dect_ctrl_type) const {
  switch (dect_ctrl_type) {
    case DectCtrlType::DECT_516: return QStringLiteral("KV516");
    case DectCtrlType::DECT_516N: return QStringLiteral("KV516N");
    case DectCtrlType::DECT_516N2: return QStringLiteral("KV516N2");
  }
  return {};
}

QString EnumConvert::interfaceLanguageToStr(UiLanguage ui_language) const {
  switch (ui_language) {
    case UiLanguage::en_US: return tr("English");
    case UiLanguage::ru_RU: return tr("Russian");
  }
  return {};
}

QString EnumConvert::noiseReductionLevelToStr(NoiseReductionLevel noise_reduction_level_conv) const {
  switch (noise_reduction_level_conv) {
    case NoiseReductionLevel::Low: return tr("Low");
    case NoiseReductionLevel::Moderate: return tr("Moderate");
    case NoiseReductionLevel::High: return tr("High");
    case NoiseReductionLevel::VeryHigh: return tr("VeryHigh");
  }
  return {};
}

QString EnumConvert::kv514BoardTypeToStr(Kv514BoardType type) const {
  switch (type) {
    case Kv514BoardType::None: return tr("None");
    case Kv514BoardType::AES: return tr("AES");
    case Kv514BoardType::Analog: return tr("Analog");
    case Kv514BoardType::Dante: return tr("Dante");
    case Kv514BoardType::Dante_Ex: return tr("Dante_Ex");
    case Kv514BoardType::DECT: return tr("DECT");
    case Kv514BoardType::MIC: return tr("MIC");
  }
  return {};
}

QVariantList EnumConvert::getAllStreamingProtocols() const { return allStreamingProtocols_; }
QVariantList EnumConvert::getAllDectCtrlTypes() const { return allDectCtrlTypes_; }
QVariantList EnumConvert::getAllLanguages() const { return allLanguages_; }
QVariantList EnumConvert::getAllNoiseReductionLevel() const { return allNoiseReductionLevels_; }

QVariantList EnumConvert::getDeviceTypesExcept(const QList<DeviceType>& exclude_devices) const {
  return BuildList<DeviceType>("DeviceType", ToSet(exclude_devices),
                               [](DeviceType v) { return enumConvertInstance.deviceTypeToStr(v); });
}

QVariantList EnumConvert::getDeviceTypesExcept() const { return getDeviceTypesExcept(QList<DeviceType>{}); }

QVariantList EnumConvert::getDeviceTypesSortedExcept(const QList<DeviceType>& exclude_devices) const {
  QVariantList list = getDeviceTypesExcept(exclude_devices);
  SortByText(list);
  return list;
}

QVariantList EnumConvert::getDeviceTypesSortedExcept() const {
  return getDeviceTypesSortedExcept(QList<DeviceType>{});
}

QString DeviceTypeToStr(DeviceType type) { return enumConvertInstance.deviceTypeToStr(type); }
QString StreamingProtocolToStr(StreamingProtocol protocol) {
  return enumConvertInstance.streamingProtocolToStr(protocol);
}

}  // namespace Ui
}  // namespace VastrelCommon
