/*
 * Converts the device-specific part of the setup data to and from JSON. Tables pair each key with
 * a pointer to its member, and a few templates and loops run over them in both directions.
 * Settings kept per channel are spread over numbered keys, and a single "max-chans" tells the
 * reader how many numbers to try for each of those lists. Reading fills the object step by step
 * and can stop at an error, so after a failure it holds a mix of new and old values.
 */
#include "vastrel_common/json/DeviceSpecificSetupData.h"

#include "json/JsonValue.h"
#include "json/transport/JsonMsg.h"
#include "vastrel_common/json/RecordLists.h"
#include "vastrel_core/json/CoreJson.h"

namespace Network::Vastrel {
namespace {

namespace vc = ::Vastrel::Core;
namespace vcm = ::VastrelCommon;
using Data = DeviceSpecificSetupData;

// One row of a table: a key and the optional member it stands for. The type of the member must
// match T exactly, so there is one table per value type, and a new scalar needs only its optional
// member and a row in the right table.
template <class T>
struct Scalar {
  const wchar_t* key;
  std::optional<T> Data::*member;
};

const Scalar<bool> kBools[] = {
    {L"UseScreensaver", &Data::useScreensaver},
    {L"ChanCtrlBlockingMode", &Data::chanCtrlBlockingMode},
    {L"use-headset", &Data::useHeadset},
    {L"apns-is-production", &Data::apnsIsProduction},
};
// "board-revision" is unsigned too but stays out of this table, because it is read later and
// through another accessor.
const Scalar<uint32_t> kUnsigned[] = {
    {L"ScreensaverOnTimeS", &Data::screensaverOnTimeS},
    {L"gpi-amount", &Data::gpiAmount},
    {L"gpo-amount", &Data::gpoAmount},
    {L"custom-slots-layout-columns", &Data::customSlotsLayoutColumns},
    {L"custom-slots-layout-rows", &Data::customSlotsLayoutRows},
    {L"rtp-delay-ms", &Data::rtpDelayMs},
    {L"rtp-delay-max-ms", &Data::rtpDelayMaxMs},
    {L"info-channel-view", &Data::infoChannelView},
    {L"info-channel-top-view", &Data::infoChannelTopView},
    {L"AbonentPage", &Data::abonentPage},
    {L"system", &Data::system},
};
const Scalar<float> kFloats[] = {
    {L"headset-speaker-gain", &Data::headsetSpeakerGain},
    {L"headset-mic-gain", &Data::headsetMicGain},
    {L"device-speaker-gain", &Data::deviceSpeakerGain},
    {L"device-mic-gain", &Data::deviceMicGain},
};
// These need 64 bits: from 4294967296 upwards a value would no longer fit the table above.
const Scalar<uint64_t> kWide[] = {
    {L"gpi", &Data::gpi},
    {L"gpo", &Data::gpo},
    {L"rtp-buffer-stat-period", &Data::rtpBufferStatPeriod},
};
const Scalar<std::wstring> kTexts[] = {
    {L"ScreensaverText", &Data::screensaverText},
    {L"board-info", &Data::boardInfo},
    {L"mobile-device-token", &Data::mobileDeviceToken},
};

template <class T, size_t N>
void WriteScalars(const Data& data, JSON::Value& target, const Scalar<T> (&table)[N]) {
  // The table comes in as a reference to an array, so its length is part of the type and the loop
  // covers every row without a separate count.
  for (const Scalar<T>& s : table) vc::WriteOptional(target, s.key, data.*s.member);
}

template <class T, size_t N>
void ReadScalars(Data& data, const JSON::Value& source, const Scalar<T> (&table)[N]) {
  // Each member is assigned whether or not its key is there, so no scalar from an earlier read
  // survives.
  for (const Scalar<T>& s : table) data.*s.member = source.GetOptional<T>(s.key);
}

using TextList = std::vector<std::optional<std::wstring>>;
using NamesList = std::vector<std::optional<std::vector<std::wstring>>>;

// Each text is a prefix that gets the channel's index added. The same index in all the lists means
// the same channel.
const std::pair<const wchar_t*, TextList Data::*> kTextLists[] = {
    {L"sip-dom-", &Data::sipDom},
    {L"sip-lgn-", &Data::sipLgn},
    {L"sip-usrn-", &Data::sipUsrn},
    {L"sip-pwd-", &Data::sipPwd},
    {L"sip-abon-transport-", &Data::sipAbonTransport},
};
// Same numbering, but each entry is itself an array of strings, which is why ReadNamesList reads
// them.
const std::pair<const wchar_t*, NamesList Data::*> kNamesLists[] = {
    {L"sip-assist-nums-", &Data::sipAssistNums},
    {L"sip-assist-ids-", &Data::sipAssistIds},
    {L"sip-proxy-list-", &Data::sipProxyList},
};

// A present entry of a names list holds the strings of its array (a value
// that is no array gives none; the first element that is no string ends it).
void ReadNamesList(const JSON::Value& source, const wchar_t* prefix, NamesList& list, uint32_t count) {
  // Gives the list its full length with every entry unset, so positions keep their meaning. With a
  // count of 3 and keys only for 0 and 2, entry 1 stays unset and entry 2 is not moved up.
  list.assign(count, std::nullopt);
  for (uint32_t i = 0; i < count; ++i) {
    const JSON::Value* item = source.FindItem(vc::MakeIndexedKey(prefix, i));
    if (item == nullptr) continue;
    // Set before the value is looked at, so a key with an unusable value gives an empty entry and
    // not an unset one.
    list[i].emplace();
    item->ReadWStringArray(*list[i]);
  }
}

// One element of "board-type-specific" into the map; elements without an
// integer "map_key" or of another "Name" are skipped.
void ReadBoardSpecific(const JSON::Value& element, std::map<int32_t, vcm::Kv514MicBoardSpecific>& map, ErrInfo& ei) {
  const JSON::Value* key = element.FindItem(L"map_key");
  if (key == nullptr || !key->IsInteger()) return;
  const int32_t mapKey = key->AsInt32();
  // Checked before the name, so a negative key refuses the message even in an element of another
  // kind that would otherwise be skipped.
  if (mapKey < 0) {
    ei.SetAppError(L"Cannot deserialize map_key of board-type-specific");
    return;
  }
  if (element.Get<std::wstring>(L"Name", std::wstring()) != L"Kv514MicBoardSpecific") return;
  // The first element with a key stays; a later one with the same key is ignored.
  if (map.count(mapKey) != 0) return;
  // Read completely before it enters the map, so an exception on the way leaves no half-filled
  // board behind.
  vcm::Kv514MicBoardSpecific board;
  vcm::FromJson(board, element);
  map.emplace(mapKey, std::move(board));
}

}  // namespace

// Only forwards, as does Deserialize; changes to the fields belong in the two DevicePart
// functions.
ErrInfo DeviceSpecificSetupData::Serialize(JSON::Value& target) const { return SerializeDevicePart(target); }

ErrInfo DeviceSpecificSetupData::Deserialize(const JSON::Value& source) { return DeserializeDevicePart(source); }

ErrInfo DeviceSpecificSetupData::SerializeDevicePart(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardJsonAccess(ei, [&] {
    target.MakeObject();
    if (registrationMode) vc::WriteName(target, L"registration-mode", *registrationMode);
    WriteScalars(*this, target, kBools);
    WriteScalars(*this, target, kUnsigned);
    WriteScalars(*this, target, kFloats);
    WriteScalars(*this, target, kWide);
    WriteScalars(*this, target, kTexts);
    if (boardRevision) target.Item(L"board-revision").SetUInt32(*boardRevision);

    // One counter runs through all nine numbered lists, since they share one "max-chans". With two
    // domains and three logins set, the reader has to try three numbers.
    uint32_t top = 0;
    const auto put = [](JSON::Value& item, const auto& value) { vc::SetJson(item, value); };
    for (const auto& [prefix, list] : kTextLists) vc::WriteIndexedList(target, prefix, this->*list, top, put);
    for (const auto& [prefix, list] : kNamesLists) vc::WriteIndexedList(target, prefix, this->*list, top, put);
    vc::WriteIndexedList(target, L"sip-auto-join-enabled-", sipAutoJoinEnabled, top, put);
    // Has to follow the lists, which raise the counter. When none of them raised it, the key is
    // left out.
    if (top > 0) target.Item(L"max-chans").SetInt32(static_cast<int32_t>(top));

    // Tests whether the list is set, not whether it has elements, so a set but empty list still
    // reaches the writer.
    if (sipTransportList) {
      vcm::WriteRecordArray(target.Item(L"sip-transport-list"), *sipTransportList,
                            [](JSON::Value& e, const vcm::SipTransportInfo& r) { vcm::ToJson(r, e); });
    }
    if (boardInfoExtended) {
      vcm::WriteRecordArray(target.Item(L"board-info-extended"), *boardInfoExtended,
                            [](JSON::Value& e, const vcm::DeviceBoardInfo& r) { vcm::ToJson(r, e); });
    }
  });
}

// The return statements inside the lambda end only the lambda; a refusal is carried out of it by
// ei.
ErrInfo DeviceSpecificSetupData::DeserializeDevicePart(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardJsonAccess(ei, [&] {
    registrationMode = vc::ReadOptionalName<vcm::DectRegistrationMode>(source, L"registration-mode");
    ReadScalars(*this, source, kBools);
    ReadScalars(*this, source, kUnsigned);
    ReadScalars(*this, source, kFloats);
    ReadScalars(*this, source, kWide);
    ReadScalars(*this, source, kTexts);
    sipTransportList.reset();
    if (const JSON::Value* list = source.FindItem(L"sip-transport-list")) {
      // A present key gives a set list even if no element makes it in, while a missing key leaves
      // it unset.
      sipTransportList.emplace();
      vcm::ReadRecordArray(*list, *sipTransportList,
                           [](vcm::SipTransportInfo& r, const JSON::Value& e) { vcm::FromJson(r, e); });
    }

    const uint32_t count = vc::ReadMaxChans(source, ei);
    // The count sizes every numbered list, so nothing is read with it once it was refused. By then
    // the scalars and the transport list are already replaced, while the numbered lists and the
    // board data are still the old ones.
    if (!ei.IsOk()) return;
    for (const auto& [prefix, list] : kTextLists) vc::ReadIndexedList(source, prefix, this->*list, count);
    for (const auto& [prefix, list] : kNamesLists) ReadNamesList(source, prefix, this->*list, count);
    vc::ReadIndexedList(source, L"sip-auto-join-enabled-", sipAutoJoinEnabled, count);

    boardRevision.reset();
    if (const JSON::Value* revision = source.FindItem(L"board-revision")) boardRevision = revision->AsUInt32();

    boardInfoExtended.reset();
    if (const JSON::Value* boards = source.FindItem(L"board-info-extended")) {
      boardInfoExtended.emplace();
      vcm::ReadRecordArray(*boards, *boardInfoExtended,
                           [](vcm::DeviceBoardInfo& r, const JSON::Value& e) { vcm::FromJson(r, e); });
    }

    if (const JSON::Value* specific = source.FindItem(L"board-type-specific")) {
      if (!specific->IsArray()) {
        ei.SetAppError(L"Cannot deserialize board-type-specific");
        return;
      }
      for (const JSON::Value& element : specific->GetElements()) {
        // An element that cannot be read (no object, a map key beyond 32
        // bits) is left out; a negative map key refuses the message.
        try {
          ReadBoardSpecific(element, boardTypeSpecific, ei);
        } catch (const std::exception&) {
          continue;
        }
        // Stands outside the try block because a negative key is reported through ei and not
        // thrown. With map keys 3, -1, 5 the board for 3 is already in the map, -1 refuses the
        // message and 5 is not reached.
        if (!ei.IsOk()) return;
      }
    }
  });
}

}  // namespace Network::Vastrel
