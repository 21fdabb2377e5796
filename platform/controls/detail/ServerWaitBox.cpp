// The platform's wait box: shown when a database server has not answered a request for half a
// second, with a button that stops the wait. The data-access layer knows no widgets; the box is
// installed into it by the application's start-up (InstallServerWaitBox).
//
// While a wait lasts the form takes no input: until the box shows, the wait leaves the input in
// the queue; the box is modal, so that from then on the form's input is refused as under a
// message box. A close asked of a window meanwhile (its close button, the window manager) is
// held and asked again once the wait is over.

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "Forms.h"
#include "LayerText.h"
#include "controls/detail/DatabaseDialogs.h"
#include "db/detail/ServerWait.h"
#include "db/detail/Waiting.h"

namespace detail {

namespace {

// Esc, and the window manager's close button, cancel as the button does; the box goes only
// with the wait.
class WaitBox : public QDialog {
public:
    WaitBox(QWidget* Parent, std::function<void()> Cancel)
        : QDialog(Parent), FCancel(std::move(Cancel)) {
        setObjectName(QStringLiteral("ServerWaitBox"));
        setWindowTitle(LAYER_TEXT("Database Server"));
        setWindowModality(Qt::ApplicationModal);
        setMinimumWidth(320);  // the title in full
        auto* layout = new QVBoxLayout(this);
        FText = new QLabel(LAYER_TEXT("Waiting for the server to answer…"), this);
        layout->addWidget(FText);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        FButton = new QPushButton(LAYER_TEXT("Cancel"), this);
        FButton->setObjectName(QStringLiteral("CancelWait"));
        buttons->addWidget(FButton);
        layout->addLayout(buttons);
        connect(FButton, &QPushButton::clicked, this, &WaitBox::reject);
    }
    void reject() override {
        if (!FButton->isEnabled()) return;
        FButton->setEnabled(false);
        FText->setText(LAYER_TEXT("Cancelling the request…"));
        FCancel();
    }

private:
    std::function<void()> FCancel;
    QLabel* FText;
    QPushButton* FButton;
};

class WaitView : public QObject, public ServerWaitView {
public:
    WaitView() { QCoreApplication::instance()->installEventFilter(this); }
    ~WaitView() override {
        QCoreApplication::instance()->removeEventFilter(this);
        const bool boxShown = FBox;
        delete FBox.data();
        // Every widget: a window's update leaves its opaque children (a grid's viewport) as they
        // were painted.
        if (boxShown)
            for (QWidget* w : QApplication::allWidgets())
                if (w->isVisible()) w->update();
        for (const QPointer<QWindow>& w : FHeld)
            if (w && w->isVisible()) Later(w, [w] { w->close(); });
    }
    void ShowBox(std::function<void()> Cancel) override {
        FBox = new WaitBox(QApplication::activeWindow(), std::move(Cancel));
        FBox->show();
    }

protected:
    bool eventFilter(QObject* Object, QEvent* Event) override {
        if (Event->type() != QEvent::Close || !Object->isWindowType()) return false;
        auto* window = static_cast<QWindow*>(Object);
        if (FBox && window == FBox->windowHandle()) {
            FBox->reject();
        } else if (!FHeld.contains(window)) {
            FHeld.append(window);
        }
        return true;
    }

private:
    QPointer<WaitBox> FBox;
    QList<QPointer<QWindow>> FHeld;
};

std::unique_ptr<ServerWaitView> MakeWaitView() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    return std::make_unique<WaitView>();
}

}  // namespace

void InstallServerWaitBox() { SetServerWaitView(&MakeWaitView); }

}  // namespace detail
