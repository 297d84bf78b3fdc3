#pragma once
// A window of the module's tests holding `body` (QML inside a Window of
// 400 x 300 with the module imported unqualified), shown and exposed; its
// objects are found by their objectName.
#include <gtest/gtest.h>

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <memory>

class QmlWindow {
 public:
  explicit QmlWindow(const QByteArray& body) {
    engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine_);
    component.setData("import QtQuick\nimport QtQuick.Window\nimport vastrel_common.gui 1.0\n"
                      "Window { width: 400; height: 300; visible: true\n" +
                          body + "\n}",
                      QUrl(QStringLiteral("qrc:/test/Window.qml")));
    window_.reset(qobject_cast<QQuickWindow*>(component.create()));
    EXPECT_TRUE(window_) << component.errorString().toStdString();
    if (window_) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
  }
  QQuickWindow* window() const { return window_.get(); }
  QObject* find(const char* name) const {
    QObject* object = window_ ? window_->findChild<QObject*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(object, nullptr) << name;
    return object;
  }

 private:
  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
};
