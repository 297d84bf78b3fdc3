// The list methods of EnumConvert.
#include <QtCore/QMetaEnum>
#include <QtCore/QSet>
#include <QtCore/QVariantMap>
#include <algorithm>

#include "vastrel_common/gui/EnumConvert.h"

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
      "StreamingProtocol", {}, [](StreamingProtocol v) { return enumConvertInstance.streamingProtocolToStr(v); });
  allDectCtrlTypes_ = BuildList<DectCtrlType>("DectCtrlType", {},
                                              [](DectCtrlType v) { return enumConvertInstance.dectCtrlTypeToStr(v); });
  allLanguages_ = BuildList<UiLanguage>("UiLanguage", {},
                                        [](UiLanguage v) { return enumConvertInstance.interfaceLanguageToStr(v); });
  allNoiseReductionLevels_ = BuildList<NoiseReductionLevel>(
      "NoiseReductionLevel", {}, [](NoiseReductionLevel v) { return enumConvertInstance.noiseReductionLevelToStr(v); });
}

EnumConvert::~EnumConvert() = default;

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

QVariantList EnumConvert::getDeviceTypesSortedExcept() const { return getDeviceTypesSortedExcept(QList<DeviceType>{}); }

}  // namespace Ui
}  // namespace VastrelCommon
