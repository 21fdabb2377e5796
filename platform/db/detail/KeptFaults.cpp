// The faults met where Qt called the layer (Waiting.h), kept to be shown between events.
//
// A paint or a screen reader's question that meets a fault meets it again each time it comes
// (a window under a message box is painted again when the box goes): a fault shown is not
// shown again until the user has pressed a key or a button since, once its message is gone.

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "db/detail/Waiting.h"

namespace detail {

namespace {

// Tells, once, that the user pressed a key or a button.
class InputWatch : public QObject {
public:
    explicit InputWatch(std::function<void()> Heard)
        : QObject(QCoreApplication::instance()), FHeard(std::move(Heard)) {
        parent()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        const QEvent::Type type = Event->type();
        if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress) {
            parent()->removeEventFilter(this);
            deleteLater();
            FHeard();
        }
        return false;
    }

private:
    std::function<void()> FHeard;
};

struct KeptFaults {
    std::vector<std::pair<QByteArray, std::exception_ptr>> Kept;  // each with its message
    bool Showing = false;                                         // a show is to come, or runs
    QByteArray Shown;  // the fault shown last, with no input of the user since
    QPointer<InputWatch> Watch;
    FaultView View = nullptr;

    void Keep(const std::exception& Fault, std::exception_ptr Held) {
        const QByteArray message(Fault.what());
        if (message == Shown || std::any_of(Kept.begin(), Kept.end(),
                                            [&](const auto& K) { return K.first == message; }))
            return;
        Kept.emplace_back(message, std::move(Held));
        if (std::exchange(Showing, true)) return;
        if (QCoreApplication* app = QCoreApplication::instance())
            Later(app, [this] { ShowKept(); });
        else
            ShowKept();
    }

    void ShowKept() {
        while (!Kept.empty()) {
            const std::exception_ptr fault = Kept.front().second;
            try {
                std::rethrow_exception(fault);
            } catch (const std::exception& e) {
                const FaultShowing showing(e);
                Show(e);
            }
        }
        Showing = false;
    }

    void BeginShowing(const QByteArray& Message) {
        Shown = Message;
        Kept.erase(std::remove_if(Kept.begin(), Kept.end(),
                                  [&](const auto& K) { return K.first == Message; }),
                   Kept.end());
        delete Watch.data();
    }

    void EndShowing() {
        // The input that closed the message does not count.
        delete Watch.data();
        if (QCoreApplication::instance()) Watch = new InputWatch([this] { Shown.clear(); });
    }

    void Show(const std::exception& Fault) const {
        try {
            if (View)
                View(Fault);
            else
                std::fprintf(stderr, "custlist: %s\n", Fault.what());
        } catch (const std::exception&) {
            std::fputs("custlist: a fault could not be shown\n", stderr);
        }
    }
};

KeptFaults& Faults() {
    static KeptFaults faults;
    return faults;
}

}  // namespace

void KeepFault(std::exception_ptr Fault) {
    try {
        std::rethrow_exception(Fault);
    } catch (const std::exception& e) {
        Faults().Keep(e, std::move(Fault));
    }
}

FaultShowing::FaultShowing(const std::exception& Fault) {
    Faults().BeginShowing(QByteArray(Fault.what()));
}

FaultShowing::~FaultShowing() { Faults().EndShowing(); }

void SetFaultView(FaultView View) { Faults().View = View; }

}  // namespace detail
