#pragma once
// The display texts of the user-interface enumerations (Enums.h) and the
// value lists that combo boxes take as models. A QML singleton of the module
// vastrel_common.gui (`EnumConvert`); code outside QML reaches the texts
// through the free functions below, which use one process-wide instance.
//
// A value list item is a map with "number" (the value as a 32-bit integer)
// and "string" (its display text). The getAll lists are built once, in the
// constructor, with the translators installed at that moment; every other
// list and every converter translates at call time. A value without a text
// converts to the empty string; nothing fails.
//
// Thread affinity: GUI thread (the process-wide instance is built before main
// and only read afterwards).

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include "vastrel_common/gui/Enums.h"

namespace VastrelCommon {
namespace Ui {

class EnumConvert : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  EnumConvert();
  ~EnumConvert() override;

  Q_INVOKABLE QString streamingProtocolToStr(VastrelCommon::Ui::StreamingProtocol streaming_protocol) const;
  Q_INVOKABLE QString deviceTypeToStr(VastrelCommon::Ui::DeviceType dev_type) const;
  Q_INVOKABLE QString dectCtrlTypeToStr(VastrelCommon::Ui::DectCtrlType dect_ctrl_type) const;
  Q_INVOKABLE QString interfaceLanguageToStr(VastrelCommon::Ui::UiLanguage ui_language) const;
  Q_INVOKABLE QString noiseReductionLevelToStr(
      VastrelCommon::Ui::NoiseReductionLevel noise_reduction_level_conv) const;
  Q_INVOKABLE QString kv514BoardTypeToStr(VastrelCommon::Ui::Kv514BoardType type) const;

  // Cached lists, in the declaration order of the enumeration's keys.
  Q_INVOKABLE QVariantList getAllStreamingProtocols() const;
  Q_INVOKABLE QVariantList getAllDectCtrlTypes() const;
  Q_INVOKABLE QVariantList getAllLanguages() const;
  Q_INVOKABLE QVariantList getAllNoiseReductionLevel() const;

  // Every device type not in `exclude_devices`, in declaration order or sorted
  // by display text (lower-cased, compared code unit by code unit).
  Q_INVOKABLE QVariantList getDeviceTypesExcept(const QList<VastrelCommon::Ui::DeviceType>& exclude_devices) const;
  Q_INVOKABLE QVariantList getDeviceTypesExcept() const;
  Q_INVOKABLE QVariantList getDeviceTypesSortedExcept(
      const QList<VastrelCommon::Ui::DeviceType>& exclude_devices) const;
  Q_INVOKABLE QVariantList getDeviceTypesSortedExcept() const;

 private:
  QVariantList allStreamingProtocols_;
  QVariantList allDectCtrlTypes_;
  QVariantList allLanguages_;
  QVariantList allNoiseReductionLevels_;
};

// The instance the free functions use; built before main.
extern EnumConvert enumConvertInstance;

QString DeviceTypeToStr(DeviceType type);
// "UDP" or "TCP", the same in every language.
QString StreamingProtocolToStr(StreamingProtocol protocol);

}  // namespace Ui
}  // namespace VastrelCommon
