// The common components in a real window on the offscreen platform: the gain
// slider's commit after a pause and its zero mark, the level meter's cells,
// and the login and password dialog's checks and signals.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

#include "QmlWindow.h"

namespace {

// Calls a function of a QML object through its meta-object, where untyped JavaScript parameters
// and results are QVariant. The first invalid argument ends the list, so an invalid QVariant
// cannot itself be passed, and `b` is ignored when `a` is missing.
QVariant Call(QObject* object, const char* method, QVariant a = {}, QVariant b = {}) {
  QVariant result;
  bool ok = false;
  if (!a.isValid()) {
    ok = QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, result));
  } else if (!b.isValid()) {
    ok = QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
  } else {
    ok = QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                   Q_ARG(QVariant, b));
  }
  // On a failed call the test goes on with an invalid QVariant, which later reads as false, an
  // empty string or an invalid colour.
  EXPECT_TRUE(ok) << method;
  return result;
}

TEST(CommonGainSlider, AppliesOnce1500MsAfterTheLastChangeUnderThePointer) {
  QmlWindow view(R"(
CommonGainSlider { objectName: "slider"; x: 50; y: 50; width: 100; height: 30; from: -40; to: 12; value: 0 }
)");
  QObject* slider = view.find("slider");
  ASSERT_NE(slider, nullptr);
  // The spy exists before the first change, so a commit made too early is counted as well.
  QSignalSpy applied(slider, SIGNAL(valueApplied()));

  // A change with the pointer elsewhere shows nothing and commits nothing.
  slider->setProperty("value", -5);
  EXPECT_FALSE(slider->property("visibleTooltip").toBool());

  // The slider covers x 50 to 150 and y 50 to 80, so this point is its centre. Hovering is
  // reported through the event loop, and the values may only change once it has arrived.
  QTest::mouseMove(view.window(), QPoint(100, 65));
  QTRY_VERIFY_WITH_TIMEOUT(slider->property("hovered").toBool(), 5000);
  // Three changes in a row must restart one pause instead of queueing three commits: one signal is
  // expected, with the last value, 3.
  for (int value : {1, 2, 3}) slider->setProperty("value", value);
  // The clock starts just after the last change, so it reads slightly less than the real pause;
  // the bound of 1400 leaves room for that.
  QElapsedTimer sinceLastChange;
  sinceLastChange.start();
  EXPECT_TRUE(slider->property("visibleTooltip").toBool());

  ASSERT_TRUE(applied.wait(10000));
  // The timer never fires early; a loaded machine only makes it later.
  EXPECT_GE(sinceLastChange.elapsed(), 1400);
  EXPECT_EQ(applied.count(), 1);
  EXPECT_EQ(slider->property("value").toDouble(), 3.0);
  EXPECT_FALSE(slider->property("visibleTooltip").toBool());
}

TEST(CommonGainSlider, ZeroMarkStandsWhereZeroLies) {
  QmlWindow view(R"(
CommonGainSlider { objectName: "slider"; padding: 0; width: 52; height: 12 }
)");
  QObject* slider = view.find("slider");
  ASSERT_NE(slider, nullptr);
  struct Row {
    double from, to, width, height;
    const char* orientation;
    const char* property;
    int expected;
  };
  // With no padding the mark lies at size * (0 - from) / (to - from). For -40..12 on 100 pixels
  // that is 100 * 40 / 52 = 76.9, cut to 76. A range wholly above zero gives 0 and one wholly
  // below gives the full width; the vertical rows swap these two ends. The empty range 0..0 must
  // give 0 in spite of the zero divisor.
  const Row rows[] = {
      {-40, 12, 52, 12, "horizontal", "zeroWidth", 40},
      {-40, 12, 100, 12, "horizontal", "zeroWidth", 76},
      {5, 20, 52, 12, "horizontal", "zeroWidth", 0},
      {-30, -5, 52, 12, "horizontal", "zeroWidth", 52},
      {0, 0, 52, 12, "horizontal", "zeroWidth", 0},
      {-40, 12, 12, 52, "vertical", "zeroHeight", 10},
      {5, 20, 12, 52, "vertical", "zeroHeight", 52},
      {-30, -5, 12, 52, "vertical", "zeroHeight", 0},
  };
  // One slider serves all rows, and its properties change one at a time, so its bindings also run
  // on mixed states: between the fourth and fifth rows the range is briefly 0..-5. Only the state
  // after all five assignments is compared.
  for (const Row& row : rows) {
    slider->setProperty("orientation", QString::fromLatin1(row.orientation) == "horizontal" ? Qt::Horizontal
                                                                                             : Qt::Vertical);
    slider->setProperty("from", row.from);
    slider->setProperty("to", row.to);
    slider->setProperty("width", row.width);
    slider->setProperty("height", row.height);
    EXPECT_EQ(slider->property(row.property).toInt(), row.expected)
        << row.from << ".." << row.to << " " << row.orientation << " " << row.width << "x" << row.height;
  }
}

TEST(AudioLevelIndicator, LightsTheCellsBelowTheLevel) {
  QmlWindow view(R"(
CommonVolumeControlHorizontal.AudioLevelIndicator {
    objectName: "meter"; width: 100; height: 10; topLimit: 12; bottomLimit: -40; showTickmarks: false
}
)");
  QObject* meter = view.find("meter");
  QObject* top = view.find("topPart");
  QObject* bottom = view.find("bottomPart");
  ASSERT_TRUE(meter && top && bottom);
  // There is one cell for each unit between the limits: 32 + 20 = 52 = 12 - (-40).
  EXPECT_EQ(top->property("recCount").toInt(), 32);
  EXPECT_EQ(bottom->property("recCount").toInt(), 20);

  // The colours are read from the meter, so a new palette does not break the test.
  const QColor unlit = meter->property("backgroundVolumeColor").value<QColor>();
  const QColor green = meter->property("volumeColor").value<QColor>();
  const QColor yellow = meter->property("volumeMidColor").value<QColor>();
  const QColor red = meter->property("volumeHighColor").value<QColor>();
  auto colour = [&](QObject* part, int level) { return Call(part, "cellColor", level).value<QColor>(); };

  EXPECT_EQ(colour(bottom, -40), unlit);  // the default -100 lights nothing
  // A cell is lit when its own level is strictly below audioLevel: at 0 the cell -1 is lit and the
  // cell 0 is not.
  meter->setProperty("audioLevel", 0);
  EXPECT_EQ(colour(bottom, -40), green);
  EXPECT_EQ(colour(top, -1), green);
  EXPECT_EQ(colour(top, 0), unlit);
  // The colour follows the cell's level, not the meter's: with audioLevel at 7, cells 0 and 5 are
  // yellow while cell 6 is already red.
  meter->setProperty("audioLevel", 7);
  EXPECT_EQ(colour(top, 0), yellow);
  EXPECT_EQ(colour(top, 5), yellow);
  EXPECT_EQ(colour(top, 6), red);
  EXPECT_EQ(colour(top, 7), unlit);
}

// Gives each test a new dialog in its own window, driven through properties, QML functions and
// signals instead of key and mouse events.
class LoginPasswordDialog : public testing::Test {
 protected:
  // The items are found by exact objectName, so a rename in the QML has to be repeated here.
  LoginPasswordDialog()
      : view_(R"(
LoginPasswordDialogWindow { objectName: "dialog" }
)"),
        dialog_(view_.find("dialog")),
        popup_(view_.find("pasword_change_dialog")),
        login_(view_.find("login_field")),
        oldPass_(view_.find("old_pass_field")),
        newPass_(view_.find("new_pass_field")),
        confirm_(view_.find("confirm_pass_field")),
        error_(view_.find("exception_detail_label")),
        apply_(view_.find("apply_button")),
        loginSent_(dialog_, SIGNAL(sendLoginAndPassToServer(QString, QString))),
        passwordSent_(dialog_, SIGNAL(sendNewPasswordToServer(QString, QString, QString))),
        closed_(dialog_, SIGNAL(userCloseDialog())) {}

  // Emits the button's signal directly, which runs its handlers even while the button is disabled;
  // the tests therefore check `enabled` separately.
  void Apply() { QMetaObject::invokeMethod(apply_, "clicked"); }
  QString Error() const { return error_->property("text").toString(); }
  bool Opened() const { return popup_->property("opened").toBool(); }

  // The declaration order matters: view_ must be built before the pointers looked up in it, and
  // dialog_ before the spies that connect to it. The window owns the items; the pointers only
  // refer to them.
  QmlWindow view_;
  QObject* dialog_;
  QObject* popup_;
  QObject *login_, *oldPass_, *newPass_, *confirm_, *error_, *apply_;
  QSignalSpy loginSent_, passwordSent_, closed_;
};

TEST_F(LoginPasswordDialog, LoginModeSendsTheLoginAndPassword) {
  Call(dialog_, "needUserAuthorization", QStringLiteral("operator"), QStringLiteral("Enter login and password"));
  QTRY_VERIFY_WITH_TIMEOUT(Opened(), 5000);
  EXPECT_EQ(login_->property("text").toString(), QStringLiteral("operator"));
  EXPECT_FALSE(apply_->property("enabled").toBool());  // no password yet

  oldPass_->setProperty("text", QStringLiteral("secret"));
  EXPECT_TRUE(apply_->property("enabled").toBool());
  Apply();
  ASSERT_EQ(loginSent_.count(), 1);
  EXPECT_EQ(loginSent_.at(0), (QVariantList{QStringLiteral("operator"), QStringLiteral("secret")}));
  EXPECT_TRUE(Opened());  // the host closes it

  Call(dialog_, "showError", QStringLiteral("Wrong password"));
  EXPECT_EQ(Error(), QStringLiteral("Wrong password"));
  // A second request keeps what was typed and the error line.
  Call(dialog_, "needUserAuthorization", QStringLiteral("operator"), QStringLiteral("again"));
  EXPECT_EQ(oldPass_->property("text").toString(), QStringLiteral("secret"));
  EXPECT_EQ(Error(), QStringLiteral("Wrong password"));

  Call(dialog_, "closeDialog");
  QTRY_VERIFY_WITH_TIMEOUT(!Opened(), 5000);
  // The signal also comes when closeDialog is called from outside, not just after a click on
  // Cancel.
  EXPECT_EQ(closed_.count(), 1);
  EXPECT_TRUE(oldPass_->property("text").toString().isEmpty());
  EXPECT_TRUE(login_->property("text").toString().isEmpty());
  EXPECT_TRUE(Error().isEmpty());
}

TEST_F(LoginPasswordDialog, ChangeModeChecksThePasswordsBeforeSending) {
  // Text set while the dialog is closed stands for what an earlier use left behind. Unlike a
  // repeated login request on an open dialog, opening for a change must drop it.
  oldPass_->setProperty("text", QStringLiteral("left over"));
  Call(dialog_, "changePassword", QStringLiteral("op"), QStringLiteral("Change password"));
  QTRY_VERIFY_WITH_TIMEOUT(Opened(), 5000);
  EXPECT_TRUE(oldPass_->property("text").toString().isEmpty());  // cleared on opening

  oldPass_->setProperty("text", QStringLiteral("same"));
  newPass_->setProperty("text", QStringLiteral("same"));
  confirm_->setProperty("text", QStringLiteral("other"));
  Apply();
  // The sameness check comes first, even with a confirmation that differs.
  EXPECT_EQ(Error(), QStringLiteral("The new password is the same as the old one!"));

  // Old and new now differ, so the first check passes and the confirmation, still "other", fails
  // the second.
  newPass_->setProperty("text", QStringLiteral("new"));
  Apply();
  EXPECT_EQ(Error(), QStringLiteral("Passwords do not match!"));
  EXPECT_EQ(passwordSent_.count(), 0);

  confirm_->setProperty("text", QStringLiteral("new"));
  Apply();
  ASSERT_EQ(passwordSent_.count(), 1);
  // The order is login, new password, old password. All three are strings, so a receiver that
  // swaps the last two would still connect.
  EXPECT_EQ(passwordSent_.at(0),
            (QVariantList{QStringLiteral("op"), QStringLiteral("new"), QStringLiteral("same")}));
  EXPECT_EQ(loginSent_.count(), 0);

  // Cancel closes and clears as any other closing does.
  QMetaObject::invokeMethod(view_.find("cancel_button"), "clicked");
  QTRY_VERIFY_WITH_TIMEOUT(!Opened(), 5000);
  EXPECT_EQ(closed_.count(), 1);
  EXPECT_TRUE(newPass_->property("text").toString().isEmpty());
}

TEST_F(LoginPasswordDialog, HiddenCharactersModeLeavesTheLoginUnfilled) {
  dialog_->setProperty("passwordPolicyHideLiterals", true);
  // The same request fills in "operator" in the login test above; here the user has to type the
  // login. The property is set first, so the dialog already opens in this mode.
  Call(dialog_, "needUserAuthorization", QStringLiteral("operator"), QStringLiteral("t"));
  QTRY_VERIFY_WITH_TIMEOUT(Opened(), 5000);
  EXPECT_TRUE(login_->property("text").toString().isEmpty());
  EXPECT_EQ(popup_->property("height").toDouble(), 220.0);
}

}  // namespace
