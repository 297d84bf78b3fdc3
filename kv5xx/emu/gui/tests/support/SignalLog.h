#pragma once
// SignalLog: the order in which the signals a test names reach a receiver
// connected after the object's own connections. QSignalSpy keeps each
// signal's own calls; this keeps one list across signals. A signal whose
// emission runs the object's own reactions first is logged after the
// signals those reactions emit.

#include <QObject>
#include <QString>
#include <QStringList>

#include "QtPrint.h"

class SignalLog {
 public:
  // Adds `name` to the log whenever `sender` emits `signal`.
  template <class Sender, class Signal>
  void Watch(const Sender* sender, Signal signal, const QString& name) {
    QObject::connect(sender, signal, &context_, [this, name](auto&&...) { entries_.append(name); });
  }

  const QStringList& Entries() const { return entries_; }
  void Clear() { entries_.clear(); }

 private:
  QObject context_;
  QStringList entries_;
};
