// The main window as laid out: size, caption, border icons, font, the panel.
#include "Unit1.h"

#include <QFontInfo>
#include <QtTest>

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Application->Initialize(); }

    void windowAsLaidOut() {
        TForm1* form = nullptr;
        Application->CreateForm(form);
        QVERIFY(form);
        QCOMPARE(Application->MainForm(), form);
        QCOMPARE(form->Name(), QString("Form1"));
        QCOMPARE(form->Caption(), QString("Form1"));
        QCOMPARE(form->ClientWidth(), 420);
        QCOMPARE(form->ClientHeight(), 205);
        QCOMPARE(form->BorderIcons(), TCustomForm::TBorderIcons(biSystemMenu));
        QCOMPARE(form->Color(), clBtnFace);
        QCOMPARE(form->Font()->Name(), QString("Tahoma"));
        QCOMPARE(form->Font()->Height(), -11);
        QCOMPARE(form->Position(), TCustomForm::poMainFormCenter);
        QVERIFY(!form->Scaled());
        QVERIFY(!form->HorzScrollBar()->Visible());

        QVERIFY(form->Panel1);
        QCOMPARE(form->Panel1->Owner(), form);
        QCOMPARE(form->Panel1->Parent(), form);
        QCOMPARE(form->Panel1->BoundsRect(), QRect(0, 0, 420, 31));
        QCOMPARE(form->Panel1->Align(), alTop);
        QCOMPARE(form->Panel1->BevelOuter(), bvNone);
        QVERIFY(!form->Panel1->ParentFont());

        form->Show();
        QWidget* w = form->Handle();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->size(), QSize(420, 205));
        QCOMPARE(w->windowTitle(), QString("Form1"));
        QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(QFontInfo(w->font()).family(), QString("Tahoma"));
        QCOMPARE(form->Panel1->Handle()->geometry(), QRect(0, 0, 420, 31));
        delete form;
        QCOMPARE(Application->MainForm(), nullptr);
    }
};

QTEST_MAIN(TestWindow)
#include "test_window.moc"
