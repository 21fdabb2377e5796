// Popup windows (WS_POPUP): the WM_ACTIVATE (WA_INACTIVE) that the layer sends when the popup
// loses activation, what becomes of the mouse around it, and the drop shadow.
#define QTEST_QPA_MOUSE_HANDLING  // mouse input through the window system, as popups route it
#include <QtTest>
#include <memory>

#include "Forms.h"
#include "event_delivery.h"

// A popup that records what reaches it; it closes on deactivation when told to.
class TProbePopup : public TWinControl {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TProbePopup(TComponent* AOwner) : TWinControl(AOwner) {
        SetVisible(false);
        SetBounds(0, 0, 80, 60);
    }
    std::uint32_t classStyle = CS_DROPSHADOW;
    bool closeOnDeactivate = true;
    QList<LPARAM> deactivations;  // lParam of each WM_ACTIVATE (WA_INACTIVE)
    QList<UINT> mouse;            // button messages that reached it

protected:
    void CreateParams(TCreateParams& Params) override {
        TWinControl::CreateParams(Params);
        Params.Style = (Params.Style & ~WS_CHILD) | WS_POPUP;
        Params.WindowClass.style = classStyle;
        Params.WndParent = GetTopLevelForm()->Handle();
    }
    void WndProc(TMessage& Message) override {
        if (Message.Msg == WM_ACTIVATE && LOWORD(Message.WParam) == WA_INACTIVE) {
            deactivations.append(Message.LParam);
            if (closeOnDeactivate) Hide();
        }
        if (Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONUP) mouse.append(Message.Msg);
        TWinControl::WndProc(Message);
    }
};

namespace {

struct Fixture {
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TProbePopup* popup = new TProbePopup(form.get());

    Fixture() {
        form->SetClientWidth(300);
        form->SetClientHeight(200);
        popup->SetParent(form.get());
        form->Show();
        form->Handle()->activateWindow();
        if (!QTest::qWaitForWindowActive(form->Handle())) qWarning("the form is not active");
    }
    bool open() {
        popup->SetBounds(form->Handle()->x() + 20, form->Handle()->y() + 20, 80, 60);
        popup->Show();
        return QTest::qWaitForWindowExposed(popup->Handle());
    }
    LPARAM windowOf(QWidget* w) const { return LPARAM(reinterpret_cast<std::intptr_t>(w)); }
};

}  // namespace

class TestPopupWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Application->Initialize(); }

    void pressOutside() {
        Fixture f;
        QVERIFY(f.open());
        QTest::mouseClick(f.form->Handle(), Qt::LeftButton, {}, QPoint(250, 150));
        QCOMPARE(f.popup->deactivations, QList<LPARAM>{f.windowOf(f.form->Handle())});
        QVERIFY(f.popup->mouse.isEmpty());
        QVERIFY(!f.popup->Handle()->isVisible());
    }

    // A popup that stays open gets neither the press outside nor its release.
    void pressOutsideKeptFromAPopupThatStays() {
        Fixture f;
        f.popup->closeOnDeactivate = false;
        QVERIFY(f.open());
        QTest::mouseClick(f.form->Handle(), Qt::LeftButton, {}, QPoint(250, 150));
        QCOMPARE(f.popup->deactivations.size(), 1);
        QVERIFY(f.popup->mouse.isEmpty());
        QVERIFY(f.popup->Handle()->isVisible());
        // A click inside is its own.
        QTest::mouseClick(f.popup->Handle(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(f.popup->mouse, QList<UINT>({WM_LBUTTONDOWN, WM_LBUTTONUP}));
        QCOMPARE(f.popup->deactivations.size(), 1);
    }

    void closedFromOutside() {
        Fixture f;
        QVERIFY(f.open());
        f.popup->Handle()->close();
        QCOMPARE(f.popup->deactivations, QList<LPARAM>{f.windowOf(f.form->Handle())});
        QVERIFY(!f.popup->Visible());
    }

    void anotherWindowActivated() {
        Fixture f;
        QWidget other;
        other.setGeometry(600, 100, 100, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        f.form->Handle()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.form->Handle()));
        QVERIFY(f.open());
        QVERIFY(EventsDelivered());
        QVERIFY(f.popup->deactivations.isEmpty());  // its own form keeps the activation
        other.activateWindow();
        QTRY_COMPARE(f.popup->deactivations, QList<LPARAM>{f.windowOf(&other)});
    }

    void applicationDeactivated() {
        Fixture f;
        QVERIFY(f.open());
        // As the window system reports another application becoming active.
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(f.popup->deactivations, QList<LPARAM>{0});
        // A hidden popup is told nothing.
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(f.popup->deactivations.size(), 1);
    }

    void dropShadow() {
        Fixture f;
        QVERIFY(f.open());
        QVERIFY(f.popup->Handle()->windowFlags() & Qt::Popup);
        QVERIFY(!(f.popup->Handle()->windowFlags() & Qt::NoDropShadowWindowHint));
        QCOMPARE(f.popup->Handle()->parentWidget(), f.form->Handle());
        auto* plain = new TProbePopup(f.form.get());
        plain->classStyle = CS_SAVEBITS;
        plain->SetParent(f.form.get());
        QVERIFY(plain->Handle()->windowFlags() & Qt::NoDropShadowWindowHint);
    }
};

QTEST_MAIN(TestPopupWindow)
#include "test_popupwindow.moc"
