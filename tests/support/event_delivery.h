#pragma once
// For a check that something did not happen: waits until the events queued before the call have
// been delivered. A marker posted behind them at the lowest priority arrives only after every
// event of higher priority posted before it, or while the queue before it was handled; the
// window system's events queued with them are handled by the same turns of the event loop.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QtTest>

inline bool EventsDelivered(int TimeoutMs = 5000) {
    class Marker : public QObject {
    public:
        bool Arrived = false;
        bool event(QEvent* Event) override {
            if (Event->type() != QEvent::User) return QObject::event(Event);
            Arrived = true;
            return true;
        }
    };
    Marker marker;
    QCoreApplication::postEvent(&marker, new QEvent(QEvent::User), Qt::LowEventPriority);
    return QTest::qWaitFor([&marker] { return marker.Arrived; }, TimeoutMs);
}
