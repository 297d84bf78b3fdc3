// The settings view model: defaults, the refusal rules of addresses, ports
// and queue sizes, the receive-queue checks and their notices, the group
// flags and their signal order, and auto self IP over a given adapter list.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <cstdint>
#include <string>
#include <vector>

#include "../support/QtApp.h"
#include "../support/QtPrint.h"
#include "../support/SignalLog.h"
#include "TranslationCatalogue.h"
#include "kv5xx/emu/gui/Settings.h"

namespace {

using Kv5xx::Ui::Settings;
namespace ui = VastrelCommon::Ui;

// The notices are compared as whole texts, so a change of wording or of either bound fails the
// tests. The 50 below is the receive delay that the tests set first, which becomes the lower bound
// of the maximum delay.
const QString kNotice10To9999 = QStringLiteral("Must be in interval between 10 and 9999");
const QString kNotice50To9999 = QStringLiteral("Must be in interval between 50 and 9999");

// A new object is not valid although its three notices are empty: an empty notice alone does not
// mean that the receive-queue values have passed their checks.
TEST(Settings, NewObjectHoldsItsDefaults) {
  Settings settings;
  EXPECT_EQ(settings.serverIpAddrA1(), "127.0.0.1");
  EXPECT_EQ(settings.serverIpAddrB1(), "127.0.0.2");
  EXPECT_EQ(settings.serverIpAddrA2(), "");
  EXPECT_EQ(settings.serverIpAddrB2(), "");
  EXPECT_EQ(settings.ipAddr1(), "127.0.0.1");
  EXPECT_EQ(settings.ipAddr2(), "");
  EXPECT_EQ(settings.serverPortA(), 15351);
  EXPECT_EQ(settings.serverPortB(), 15351);
  EXPECT_EQ(settings.rtpPort(), 13699);
  EXPECT_EQ(settings.udpPort(), 15356);
  EXPECT_EQ(settings.streamingProtocol(), ui::StreamingProtocol::RtpOverTcp);
  // Read as a property the protocol gives its number. RtpOverTcp is 1, so the 0 that
  // EachPropertyMarksItsGroup writes is a real change.
  EXPECT_EQ(settings.property("streamingProtocol").toInt(), 1);
  EXPECT_EQ(settings.noiseReductionLevel(), ui::NoiseReductionLevel::Low);
  EXPECT_EQ(settings.uiLanguage(), ui::UiLanguage::en_US);
  EXPECT_TRUE(settings.enabled());
  EXPECT_FALSE(settings.modified());
  EXPECT_FALSE(settings.valid());
  EXPECT_FALSE(settings.configModified());
  EXPECT_EQ(settings.rtpRecvDelaySizeValidationNotice(), "");
  EXPECT_EQ(settings.rtpRecvDelayMaxSizeValidationNotice(), "");
  EXPECT_EQ(settings.rtpAudioDataLengthValidationNotice(), "");
  EXPECT_TRUE(settings.filePaths().isEmpty());
  // The meta-object's name carries the namespaces, so moving or renaming the class shows here.
  EXPECT_EQ(QString(settings.metaObject()->className()), "Kv5xx::Ui::Settings");
  // The protocol's text follows the protocol when it is read.
  EXPECT_EQ(settings.property("streamingProtocolStr").toString(), "TCP");
  settings.setStreamingProtocol(ui::StreamingProtocol::RtpOverUdp);
  EXPECT_EQ(settings.property("streamingProtocolStr").toString(), "UDP");
}

// Ports take 0 to 65535, queue sizes 0 to 9999; a refused value keeps the
// old one and still signals (and so still marks its group).
TEST(Settings, PortsAndQueueSizesRefuseValuesOutsideTheirRange) {
  using Setter = void (Settings::*)(int);
  using Getter = int (Settings::*)() const;
  using Signal = void (Settings::*)();
  // Member pointers let one loop take six properties through the same steps. flagChanged is the
  // signal of the group flag that the property marks, connection for the ports and audio for the
  // queue sizes.
  struct Case {
    const char* name;
    Setter set;
    Getter get;
    Signal changed;
    int largest;
    Signal flagChanged;
  };
  const Case cases[] = {
      {"serverPortA", &Settings::setServerPortA, &Settings::serverPortA, &Settings::serverPortAChanged, 65535,
       &Settings::connectionStateModifiedChanged},
      {"serverPortB", &Settings::setServerPortB, &Settings::serverPortB, &Settings::serverPortBChanged, 65535,
       &Settings::connectionStateModifiedChanged},
      {"rtpPort", &Settings::setRtpPort, &Settings::rtpPort, &Settings::rtpPortChanged, 65535,
       &Settings::connectionStateModifiedChanged},
      {"udpPort", &Settings::setUdpPort, &Settings::udpPort, &Settings::udpPortChanged, 65535,
       &Settings::connectionStateModifiedChanged},
      {"recordQueueSizeMs", &Settings::setRecordQueueSizeMs, &Settings::recordQueueSizeMs,
       &Settings::recordQueueSizeMsChanged, 9999, &Settings::audioPreferencesModifiedChanged},
      {"playbackQueueSizeMs", &Settings::setPlaybackQueueSizeMs, &Settings::playbackQueueSizeMs,
       &Settings::playbackQueueSizeMsChanged, 9999, &Settings::audioPreferencesModifiedChanged},
  };
  for (const Case& c : cases) {
    {
      // A refused value as the first change still marks the group.
      Settings settings;
      // The old value is read and not written in the table, because the defaults differ from
      // property to property.
      const int before = (settings.*c.get)();
      QSignalSpy changed(&settings, c.changed);
      QSignalSpy flag(&settings, c.flagChanged);
      (settings.*c.set)(c.largest + 1);
      EXPECT_EQ((settings.*c.get)(), before) << c.name;
      EXPECT_EQ(changed.count(), 1) << c.name;
      // One signal means that the flag turned from false to true once, even though the value
      // itself did not move.
      EXPECT_EQ(flag.count(), 1) << c.name;
      EXPECT_TRUE(settings.modified()) << c.name;
    }
    // A second, unmarked object walks both ends of the range. For a port the values are 65535,
    // 65535 again, 65536, -1 and 0, and the change count goes 1, 1, 2, 3, 4: only the equal value
    // is silent. The first step needs a default other than the largest value, or it would be
    // silent too.
    Settings settings;
    QSignalSpy changed(&settings, c.changed);
    (settings.*c.set)(c.largest);
    EXPECT_EQ((settings.*c.get)(), c.largest) << c.name;
    (settings.*c.set)(c.largest);  // equal: nothing
    EXPECT_EQ(changed.count(), 1) << c.name;
    (settings.*c.set)(c.largest + 1);
    EXPECT_EQ((settings.*c.get)(), c.largest) << c.name;
    EXPECT_EQ(changed.count(), 2) << c.name;
    (settings.*c.set)(-1);
    EXPECT_EQ((settings.*c.get)(), c.largest) << c.name;
    EXPECT_EQ(changed.count(), 3) << c.name;
    (settings.*c.set)(0);
    // Zero is inside the range, so this time the value moves as well as the count.
    EXPECT_EQ((settings.*c.get)(), 0) << c.name;
    EXPECT_EQ(changed.count(), 4) << c.name;
  }
}

// The rule must let an address grow key by key, so beginnings such as "10.0" and "192.168." are
// stored. What no further typing could mend is refused: a part above 255, an empty part, a fifth
// part, four digits, a letter or a space inside.
TEST(Settings, Ipv4TextsAreTrimmedAndCheckedWhileTyped) {
  struct Case {
    QString text;
    QString stored;  // what ipAddr1 holds afterwards (it starts as 127.0.0.1)
  };
  const Case cases[] = {
      {QStringLiteral(" 10.0.0.1\t"), QStringLiteral("10.0.0.1")},
      {QStringLiteral("10.0.0.256"), QStringLiteral("127.0.0.1")},
      {QStringLiteral("10.0"), QStringLiteral("10.0")},
      {QStringLiteral("192.168."), QStringLiteral("192.168.")},
      {QString(), QString()},
      {QStringLiteral("010.001.000.009"), QStringLiteral("010.001.000.009")},
      {QStringLiteral("255.255.255.255"), QStringLiteral("255.255.255.255")},
      {QStringLiteral("1.2.3.4.5"), QStringLiteral("127.0.0.1")},
      {QStringLiteral("1..2"), QStringLiteral("127.0.0.1")},
      {QStringLiteral("host.example"), QStringLiteral("127.0.0.1")},
      {QStringLiteral("1 .2.3.4"), QStringLiteral("127.0.0.1")},
      {QStringLiteral("1234.1.1.1"), QStringLiteral("127.0.0.1")},
  };
  for (const Case& c : cases) {
    // A new object for each row, so that a refused text falls back to the default and not to the
    // text of the row before.
    Settings settings;
    QSignalSpy changed(&settings, &Settings::ipAddr1Changed);
    settings.setIpAddr1(c.text);
    EXPECT_EQ(settings.ipAddr1(), c.stored) << c.text.toStdString();
    // Stored or refused, the text gives one signal and marks the connection group.
    EXPECT_EQ(changed.count(), 1) << c.text.toStdString();
    EXPECT_TRUE(settings.connectionStateModified()) << c.text.toStdString();
  }

  Settings settings;
  QSignalSpy changed(&settings, &Settings::ipAddr1Changed);
  settings.setIpAddr1(QStringLiteral("127.0.0.1"));
  EXPECT_EQ(changed.count(), 0);

  // The masks share the rule but mark no group.
  QSignalSpy mask(&settings, &Settings::ipMask2Changed);
  // The first text is stored without its spaces; the second has a part of 256 and is refused, yet
  // it signals, which makes two.
  settings.setIpMask2(QStringLiteral(" 255.255.0.0 "));
  settings.setIpMask2(QStringLiteral("255.256.0.0"));
  EXPECT_EQ(settings.ipMask2(), "255.255.0.0");
  EXPECT_EQ(mask.count(), 2);
  EXPECT_FALSE(settings.modified());
}

// Three values bound each other: the length lies between 10 and 20, the delay between the length
// and the maximum, the maximum between the delay and 9999. Setting one checks the others again, so
// the order of the steps below decides which notice appears, and each step builds on the values
// left by the one before.
TEST(Settings, ReceiveQueueChecksWalk) {
  Settings settings;
  // The spies count changes of a notice's text, not checks: a check that passes while its notice
  // is already empty leaves the count alone.
  QSignalSpy delayNotice(&settings, &Settings::rtpRecvDelaySizeValidationNoticeChanged);
  QSignalSpy maxNotice(&settings, &Settings::rtpRecvDelayMaxSizeValidationNoticeChanged);
  QSignalSpy lengthNotice(&settings, &Settings::rtpAudioDataLengthValidationNoticeChanged);
  QSignalSpy validity(&settings, &Settings::validChanged);

  // The delay is valid; the maximum delay (still 0) is checked next.
  settings.setRtpRecvDelaySize(50);
  EXPECT_EQ(settings.rtpRecvDelaySize(), 50);
  EXPECT_EQ(settings.rtpRecvDelaySizeValidationNotice(), "");
  EXPECT_EQ(settings.rtpRecvDelayMaxSizeValidationNotice(), kNotice10To9999);
  EXPECT_EQ(settings.rtpAudioDataLengthValidationNotice(), "");
  EXPECT_EQ(delayNotice.count(), 0);
  EXPECT_EQ(maxNotice.count(), 1);
  EXPECT_FALSE(settings.valid());

  // 40 passes its own interval, then fails [50, 9999]: two notice changes.
  maxNotice.clear();
  settings.setRtpRecvDelayMaxSize(40);
  EXPECT_EQ(settings.rtpRecvDelayMaxSize(), 40);
  EXPECT_EQ(settings.rtpRecvDelayMaxSizeValidationNotice(), kNotice50To9999);
  EXPECT_EQ(maxNotice.count(), 2);
  EXPECT_EQ(settings.rtpRecvDelaySizeValidationNotice(), "");
  EXPECT_FALSE(settings.valid());

  // 20 is the largest length allowed and passes, but the maximum of 40 is still below the delay of
  // 50. The object therefore stays invalid, and validChanged has not been emitted up to here.
  settings.setRtpAudioDataLength(20);
  EXPECT_EQ(settings.rtpAudioDataLengthValidationNotice(), "");
  EXPECT_EQ(settings.rtpRecvDelayMaxSizeValidationNotice(), kNotice50To9999);
  EXPECT_EQ(lengthNotice.count(), 0);
  EXPECT_FALSE(settings.valid());
  EXPECT_EQ(validity.count(), 0);

  // Now everything fits: length 20 within 10 to 20, delay 50 within 20 to 60, maximum 60 within 50
  // to 9999. Validity turns once.
  settings.setRtpRecvDelayMaxSize(60);
  EXPECT_EQ(settings.rtpRecvDelayMaxSizeValidationNotice(), "");
  EXPECT_EQ(settings.rtpRecvDelaySizeValidationNotice(), "");
  EXPECT_TRUE(settings.valid());
  EXPECT_TRUE(settings.property("valid").toBool());
  EXPECT_EQ(validity.count(), 1);
  EXPECT_EQ(delayNotice.count(), 0);

  // A delay above the maximum fails its check against [20, 60]; a length
  // above the delay fails [10, min(20, delay)].
  settings.setRtpRecvDelaySize(70);
  // The bounds named are the current length, 20, and the current maximum, 60.
  EXPECT_EQ(settings.rtpRecvDelaySizeValidationNotice(), "Must be in interval between 20 and 60");
  EXPECT_FALSE(settings.valid());
  EXPECT_EQ(validity.count(), 2);
  // 15 is now too small instead of too large. The interval is the same, so the text is too.
  settings.setRtpRecvDelaySize(15);
  EXPECT_EQ(settings.rtpRecvDelaySizeValidationNotice(), "Must be in interval between 20 and 60");
  // The shorter length lowers the delay's lower bound from 20 to 12, so the delay of 15 passes
  // without being set again.
  settings.setRtpAudioDataLength(12);
  EXPECT_EQ(settings.rtpAudioDataLengthValidationNotice(), "");
  EXPECT_EQ(settings.rtpRecvDelaySizeValidationNotice(), "");
  EXPECT_TRUE(settings.valid());
  // 21 is outside the length's own interval, so the notice names 20 as the upper bound although
  // the delay is only 15.
  settings.setRtpAudioDataLength(21);
  EXPECT_EQ(settings.rtpAudioDataLengthValidationNotice(), "Must be in interval between 10 and 20");
  EXPECT_FALSE(settings.valid());
  // The checked values mark no group.
  EXPECT_FALSE(settings.modified());
}

// The notice is looked up in the emulator module's catalogue under the
// translator's context.
TEST(Settings, NoticeReadsInTheLoadedLanguage) {
  // Qt keeps translators on the application object, so it must exist before the catalogue is
  // installed.
  EnsureQtApplication();
  Settings settings;
  {
    // The catalogue lives only to the end of this block. The notice has to be produced inside it,
    // because the text is looked up when the check runs.
    const TestSupport::InstalledCatalogue russian(QStringLiteral(":/kv5xx/emu/translations/ru_RU.qm"));
    ASSERT_TRUE(russian.loaded());
    settings.setRtpRecvDelaySize(50);
    EXPECT_EQ(settings.rtpRecvDelayMaxSizeValidationNotice(), QStringLiteral("Должно быть в интервале от 10 до 9999"));
  }

  // With the catalogue gone the next failing check gives the English text again; 40 is below the
  // delay of 50.
  settings.setRtpRecvDelayMaxSize(40);
  EXPECT_EQ(settings.rtpRecvDelayMaxSizeValidationNotice(), kNotice50To9999);
}

// Each row writes one property by its name and expects at most one group flag to turn. None stands
// for a property that leaves all three flags and "modified" alone.
TEST(Settings, EachPropertyMarksItsGroup) {
  enum Group { None, Connection, Audio, User };
  struct Case {
    const char* property;
    QVariant value;
    Group group;
  };
  // Where a mark is expected the value must differ from the default, since an equal value emits
  // nothing: streamingProtocol starts as 1 and gets 0. A new property that marks a group needs a
  // row here.
  const Case cases[] = {
      {"deviceName", QStringLiteral("x"), User},
      {"abonentName", QStringLiteral("x"), User},
      {"abonentUniq", QStringLiteral("x"), None},
      {"serverIpAddrA1", QStringLiteral("10.0.0.1"), Connection},
      {"serverIpAddrA2", QStringLiteral("10.0.0.1"), Connection},
      {"serverPortA", 1, Connection},
      {"serverIpAddrB1", QStringLiteral("10.0.0.1"), Connection},
      {"serverIpAddrB2", QStringLiteral("10.0.0.1"), Connection},
      {"serverPortB", 1, Connection},
      {"autoSelfIpEnabled", true, Connection},
      {"ipAddr1", QStringLiteral("10.0.0.1"), Connection},
      {"ipAddr2", QStringLiteral("10.0.0.1"), Connection},
      {"ipMask1", QStringLiteral("255.0.0.0"), None},
      {"ipMask2", QStringLiteral("255.0.0.0"), None},
      {"rtpPort", 1, Connection},
      {"udpPort", 1, Connection},
      {"useOwnRtpQueueParams", true, None},
      {"rtpRecvDelaySize", 40, None},
      {"rtpRecvDelayMaxSize", 40, None},
      {"rtpAudioDataLength", 20, None},
      {"recordQueueSizeMs", 1, Audio},
      {"playbackQueueSizeMs", 1, Audio},
      {"echoCancellerEnabled", true, Audio},
      {"noiseSuppressionEnabled", true, Audio},
      {"noiseReductionLevel", 2, Connection},
      {"disableAutoGainControl", true, None},
      {"gainControllerEnabled", true, Audio},
      {"transientSuppressionEnabled", true, Audio},
      {"streamingProtocol", 0, Connection},
      {"inputMuted", true, None},
      {"outputMuted", true, None},
      {"audioInputName", QStringLiteral("x"), Audio},
      {"audioOutputName", QStringLiteral("x"), Audio},
      {"uiLanguage", 1, User},
      {"uiColorTheme", 2, User},
      {"enabled", false, None},
      {"audioLogSharePath", QStringLiteral("/x"), None},
      {"filePaths", QVariantList{QStringLiteral("/a.wav")}, Audio},
  };
  for (const Case& c : cases) {
    Settings settings;
    // For a name that is not a declared property, setProperty makes a dynamic one and returns
    // false, so a misspelled or renamed property stops the test here.
    ASSERT_TRUE(settings.setProperty(c.property, c.value)) << c.property;
    // The stored value is checked before the flags, because a refused value can mark its group too
    // and the flags alone would not show the refusal.
    const QVariant stored = settings.property(c.property);
    // An enumeration property comes back with its own type while the row holds a plain int, so
    // both are compared as numbers.
    if (stored.metaType().flags() & QMetaType::IsEnumeration) {
      ASSERT_EQ(stored.toInt(), c.value.toInt()) << c.property;
    } else {
      ASSERT_EQ(stored, c.value) << c.property;
    }
    // All three flags are checked in each row, so a property that marks a second group by mistake
    // fails as well.
    EXPECT_EQ(settings.connectionStateModified(), c.group == Connection) << c.property;
    EXPECT_EQ(settings.audioPreferencesModified(), c.group == Audio) << c.property;
    EXPECT_EQ(settings.userPreferencesModified(), c.group == User) << c.property;
    EXPECT_EQ(settings.modified(), c.group != None) << c.property;
    // A new abonent id sets only the configuration mark.
    const bool marked = c.group != None || std::string(c.property) == "abonentUniq";
    EXPECT_EQ(settings.configModified(), marked) << c.property;
  }

  Settings settings;
  // The signal is emitted directly, without a setter: the mark hangs on the signal, not on a
  // stored value.
  emit settings.scaleChanged();
  EXPECT_TRUE(settings.userPreferencesModified());
}

// The group reaction runs inside the emission of the member's change
// signal: it emits "modified" (when it turns) and then the flag's own
// signal. A receiver connected later sees the member's signal last.
TEST(Settings, GroupFlagSignalOrder) {
  Settings settings;
  SignalLog log;
  log.Watch(&settings, &Settings::modifiedChanged, "modifiedChanged");
  log.Watch(&settings, &Settings::userPreferencesModifiedChanged, "userPreferencesModifiedChanged");
  log.Watch(&settings, &Settings::connectionStateModifiedChanged, "connectionStateModifiedChanged");
  log.Watch(&settings, &Settings::audioPreferencesModifiedChanged, "audioPreferencesModifiedChanged");
  log.Watch(&settings, &Settings::deviceNameChanged, "deviceNameChanged");
  log.Watch(&settings, &Settings::rtpPortChanged, "rtpPortChanged");
  // Holds what a receiver reads from modified() during the signal. It shows that the value is
  // already the new one when modifiedChanged is emitted, both when it turns on and, further down,
  // when it turns off.
  bool modifiedWhenSignalled = false;
  QObject::connect(&settings, &Settings::modifiedChanged, &settings,
                   [&] { modifiedWhenSignalled = settings.modified(); });

  settings.setDeviceName(QStringLiteral("desk"));
  EXPECT_EQ(log.Entries(), (QStringList{"modifiedChanged", "userPreferencesModifiedChanged", "deviceNameChanged"}));
  EXPECT_TRUE(modifiedWhenSignalled);
  EXPECT_TRUE(settings.configModified());

  log.Clear();
  // "modified" is already true from the device name, so only the connection flag turns and
  // modifiedChanged stays out of the list.
  settings.setRtpPort(13700);
  EXPECT_EQ(log.Entries(), (QStringList{"connectionStateModifiedChanged", "rtpPortChanged"}));

  // A second change of a marked group signals only itself.
  log.Clear();
  settings.setDeviceName(QStringLiteral("desk 2"));
  EXPECT_EQ(log.Entries(), (QStringList{"deviceNameChanged"}));

  // The connection flag still holds "modified".
  log.Clear();
  settings.setUserPreferencesModified(false);
  EXPECT_EQ(log.Entries(), (QStringList{"userPreferencesModifiedChanged"}));
  EXPECT_TRUE(settings.modified());

  log.Clear();
  // The configuration mark stands apart from the group flags: clearing it emits none of the
  // watched signals and leaves the connection flag set.
  settings.setConfigModified(false);
  EXPECT_TRUE(log.Entries().isEmpty());
  EXPECT_FALSE(settings.configModified());
  EXPECT_TRUE(settings.connectionStateModified());

  // Clearing the last flag: "modified" turns false before the flag's own
  // signal; writing the same value again does nothing.
  log.Clear();
  settings.setConnectionStateModified(false);
  settings.setConnectionStateModified(false);
  EXPECT_EQ(log.Entries(), (QStringList{"modifiedChanged", "connectionStateModifiedChanged"}));
  EXPECT_FALSE(settings.modified());
  // The second modifiedChanged overwrote the true of the first one, so this false was read during
  // the signal.
  EXPECT_FALSE(modifiedWhenSignalled);

  // Setting a flag by hand turns "modified" and the mark on.
  log.Clear();
  settings.setAudioPreferencesModified(true);
  EXPECT_EQ(log.Entries(), (QStringList{"modifiedChanged", "audioPreferencesModifiedChanged"}));
  EXPECT_TRUE(settings.configModified());
}

Network::LocalIpv4Address Address(uint32_t address, uint32_t mask) {
  Network::LocalIpv4Address result;
  result.address = address;
  result.mask = mask;
  return result;
}

// Puts the first part in the highest byte: Ip(192, 168, 5, 20) is 0xC0A80514. The parts are
// unsigned, so a first part above 127 can be shifted into the top bit; each must be at most 255 or
// it spills into its neighbour.
constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }

// The entry of a name is made on its first use, so pairs with the same name join one adapter's
// addresses in the order given.
Network::LocalIpv4Addresses Adapters(std::vector<std::pair<std::wstring, Network::LocalIpv4Address>> list) {
  Network::LocalIpv4Addresses adapters;
  adapters.clear();
  for (const auto& [name, address] : list) adapters[name].addresses.push_back(address);
  return adapters;
}

// Gives the settings a fixed adapter list, so the results do not depend on the machine's network.
// GoogleTest makes a new fixture for each test, so the counter starts at 0 and tells how often the
// automatic address has been worked out.
class AutoSelfIp : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is copied out at each call, so a test may replace adapters_ after this and the next
    // run sees the new one.
    settings_.setAdapterSource([this] {
      ++enumerations_;
      return adapters_;
    });
  }

  Network::LocalIpv4Addresses adapters_ = Adapters({
      {L"eth0", Address(Ip(192, 168, 5, 20), Ip(255, 255, 255, 0))},
      {L"eth1", Address(Ip(10, 1, 0, 7), Ip(255, 255, 0, 0))},
  });
  int enumerations_ = 0;
  // Declared last and so destroyed first: the adapter source it was given points back to this
  // fixture and reads the two members above.
  Settings settings_;
};

TEST_F(AutoSelfIp, FillsTheAddressThatFacesTheMainServer) {
  settings_.setAutoSelfIpEnabled(true);
  EXPECT_EQ(enumerations_, 1);
  // Neither 127.0.0.1 nor 127.0.0.2 lies in a subnet of the adapters.
  EXPECT_EQ(settings_.ipAddr1(), "");
  EXPECT_EQ(settings_.ipMask1(), "");

  settings_.setServerIpAddrA1(QStringLiteral("192.168.5.1"));
  EXPECT_EQ(settings_.ipAddr1(), "192.168.5.20");
  EXPECT_EQ(settings_.ipMask1(), "255.255.255.0");
  EXPECT_EQ(settings_.ipAddr2(), "");
  EXPECT_EQ(settings_.ipMask2(), "");

  // A reserve server B in the second adapter's network.
  settings_.setServerIpAddrB2(QStringLiteral("10.1.200.3"));
  EXPECT_EQ(settings_.ipAddr1(), "192.168.5.20");
  EXPECT_EQ(settings_.ipAddr2(), "10.1.0.7");
  EXPECT_EQ(settings_.ipMask2(), "255.255.0.0");
}

// The setter stores a half-typed address, but the search needs a complete one. The own address is
// then emptied, so it never shows a match for a server that is no longer entered.
TEST_F(AutoSelfIp, ABeginningOfAnAddressMatchesNoAdapter) {
  settings_.setServerIpAddrA1(QStringLiteral("192.168.5.1"));
  settings_.setAutoSelfIpEnabled(true);
  // An assertion, because the empty address expected below proves something only if it was filled
  // before.
  ASSERT_EQ(settings_.ipAddr1(), "192.168.5.20");
  settings_.setServerIpAddrA1(QStringLiteral("192.168.5."));
  EXPECT_EQ(settings_.serverIpAddrA1(), "192.168.5.");
  EXPECT_EQ(settings_.ipAddr1(), "");
  EXPECT_EQ(settings_.ipMask1(), "");
  settings_.setServerIpAddrA1(QStringLiteral("192.168"));
  EXPECT_EQ(settings_.ipAddr1(), "");
}

TEST_F(AutoSelfIp, RunsOnlyWhileEnabledAndOnlyForStoredServerAddresses) {
  settings_.setServerIpAddrA1(QStringLiteral("192.168.5.1"));
  // While the option is off a new server address does not even ask for the adapters.
  EXPECT_EQ(enumerations_, 0);
  EXPECT_EQ(settings_.ipAddr1(), "127.0.0.1");

  settings_.setAutoSelfIpEnabled(true);
  EXPECT_EQ(enumerations_, 1);
  // A refused server text keeps the old one and does not run it again.
  settings_.setServerIpAddrA1(QStringLiteral("192.168.5.300"));
  EXPECT_EQ(enumerations_, 1);
  EXPECT_EQ(settings_.serverIpAddrA1(), "192.168.5.1");

  // Switching it off leaves the addresses as they are.
  settings_.setAutoSelfIpEnabled(false);
  EXPECT_EQ(enumerations_, 1);
  EXPECT_EQ(settings_.ipAddr1(), "192.168.5.20");
  settings_.setServerIpAddrA1(QStringLiteral("10.1.0.1"));
  EXPECT_EQ(enumerations_, 1);
  EXPECT_EQ(settings_.ipAddr1(), "192.168.5.20");
}

TEST_F(AutoSelfIp, AdaptersAreWalkedInNameOrder) {
  adapters_ = Adapters({
      {L"wlan0", Address(Ip(10, 1, 9, 9), Ip(255, 255, 0, 0))},
      {L"eth9", Address(Ip(10, 1, 0, 7), Ip(255, 255, 0, 0))},
  });
  settings_.setServerIpAddrB1(QStringLiteral("10.1.5.5"));
  settings_.setAutoSelfIpEnabled(true);
  EXPECT_EQ(settings_.ipAddr1(), "10.1.0.7");
}

}  // namespace
