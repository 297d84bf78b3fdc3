// A logger object for the debug-log viewer in tests: the records in memory,
// filtered by plain substring into a string-list model (appended records are
// inserted, not reset, so the view sees rows arrive as from a live log), a
// level and stream states that are simply kept, and every call the view makes
// written to `calls` as [name, arguments...] for the test to read.
//
// Thread affinity: GUI thread only, as the view's calls.
#pragma once

#include <QtCore/QAbstractItemModel>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QStringListModel>
#include <QtCore/QVariantList>

class FakeDebugLogger : public QObject {
  Q_OBJECT
  Q_PROPERTY(QAbstractItemModel* debugLogFilterModel READ debugLogFilterModel CONSTANT)
  Q_PROPERTY(QString debugLogFilterString READ debugLogFilterString WRITE setDebugLogFilterString NOTIFY
                 debugLogFilterStringChanged)
  // What the view asked of the logger, oldest first.
  Q_PROPERTY(QVariantList calls READ calls NOTIFY callsChanged)
  Q_PROPERTY(int level MEMBER level_)
  Q_PROPERTY(QStringList streamIds MEMBER streamIds_)
  Q_PROPERTY(QVariantList states MEMBER states_)

 public:
  explicit FakeDebugLogger(QObject* parent = nullptr) : QObject(parent) {}

  QAbstractItemModel* debugLogFilterModel() { return &filtered_; }
  QString debugLogFilterString() const { return filter_; }
  void setDebugLogFilterString(const QString& filter) {
    if (filter == filter_) return;
    filter_ = filter;
    filtered_.setStringList(Matching());
    emit debugLogFilterStringChanged();
  }
  QVariantList calls() const { return calls_; }

  // The view's interface.
  Q_INVOKABLE void copyDebugAllLogRecordsToClipboard() { Record({QStringLiteral("copyAll")}); }
  Q_INVOKABLE void copyDebugLogRecordsToClipboard(int from, int to) {
    Record({QStringLiteral("copy"), from, to});
  }
  Q_INVOKABLE void clearDebugLogRecords() {
    Record({QStringLiteral("clear")});
    records_.clear();
    filtered_.setStringList({});
  }
  Q_INVOKABLE int getDebugLogLevel() const { return level_; }
  Q_INVOKABLE void setDebugLogLevel(int level) {
    Record({QStringLiteral("setLevel"), level});
    level_ = level;
  }
  Q_INVOKABLE QStringList getAllDebugLogStreamIds() const { return streamIds_; }
  Q_INVOKABLE QVariantList getDebugLogStates() const { return states_; }
  Q_INVOKABLE void setDebugLogStates(const QVariantList& states) {
    Record({QStringLiteral("setStates"), QVariant(states)});
    states_ = states;
  }

  // For the test: new records at the end of the log.
  Q_INVOKABLE void addRecords(const QStringList& records) {
    for (const QString& record : records) {
      records_.append(record);
      if (!record.contains(filter_)) continue;
      const int row = filtered_.rowCount();
      filtered_.insertRows(row, 1);
      filtered_.setData(filtered_.index(row), record);
    }
  }
  Q_INVOKABLE void clearCalls() {
    calls_.clear();
    emit callsChanged();
  }

 signals:
  void debugLogFilterStringChanged();
  void callsChanged();

 private:
  QStringList Matching() const {
    QStringList result;
    for (const QString& record : records_) {
      if (record.contains(filter_)) result.append(record);
    }
    return result;
  }
  void Record(const QVariantList& call) {
    calls_.append(QVariant(call));
    emit callsChanged();
  }

  QStringList records_;
  QString filter_;
  QStringListModel filtered_;
  QVariantList calls_;
  int level_ = 0;
  QStringList streamIds_;
  QVariantList states_;
};
