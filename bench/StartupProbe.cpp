// custlist_startup_probe: the program's own start-up (as app/main.cpp does it), which prints
// "painted <monotonic ns> <class>" when the window's data grid has first been painted, and quits.
// A window without a grid yet is reported at the first paint of the window itself.

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>

#include "Controls.h"
#include "Forms.h"
#include "Unit1.h"

namespace {

qint64 MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The form's data grid, if it has one.
TWinControl* FindGrid(TComponent* Form) {
    for (int i = 0; i < Form->ComponentCount(); ++i)
        if (auto* c = qobject_cast<TWinControl*>(Form->Components(i)))
            if (c->inherits("TCustomDBGrid")) return c;
    return nullptr;
}

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (FDone || Event->type() != QEvent::Paint || !Form1) return false;
        auto* widget = qobject_cast<QWidget*>(Watched);
        if (!widget) return false;
        TWinControl* target = FindGrid(Form1);
        if (!target) target = Form1;
        const QWidget* handle = target->HandleAllocated() ? target->Handle() : nullptr;
        if (!handle || (widget != handle && !handle->isAncestorOf(widget))) return false;
        FDone = true;
        FClass = QByteArray(target->metaObject()->className());
        // Reported once the paint event has been handled and the frame flushed.
        QTimer::singleShot(0, qApp, [this] {
            std::printf("painted %lld %s\n", static_cast<long long>(MonotonicNs()),
                        FClass.constData());
            std::fflush(stdout);
            Application->Terminate();
        });
        return false;
    }

private:
    bool FDone = false;
    QByteArray FClass;
};

}  // namespace

int main() {
    Application->Initialize();
    FirstPaint probe;
    qApp->installEventFilter(&probe);
    Application->SetMainFormOnTaskBar(true);
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
