#pragma once
// Shared fixture of the grid tests: a shown window with a data grid over a private copy of the
// sample database, and helpers that type and click where the user would.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include "DBGrids.h"
#include "Forms.h"
#include "test_db_support.h"

template <typename Grid>
struct GridWindow {
    DbFixture db;
    CustomerSession session;
    TForm* form = new TForm(nullptr);
    Grid* grid = new Grid(form);

    explicit GridWindow(bool Open = true, const QString& Sql = QString()) {
        form->SetClientWidth(420);
        form->SetClientHeight(205);
        grid->SetParent(form);
        grid->SetAlign(alClient);
        if (Open) {
            if (Sql.isEmpty())
                session.Open();
            else
                session.Open(Sql);
            grid->SetDataSource(session.source);
        }
        form->Show();
    }
    ~GridWindow() { delete form; }
    GridWindow(const GridWindow&) = delete;
    GridWindow& operator=(const GridWindow&) = delete;

    // The window is active and the grid has the focus.
    bool Ready() {
        if (!QTest::qWaitForWindowActive(form->Handle())) return false;
        grid->SetFocus();
        return QTest::qWaitFor([&] { return grid->Focused(); });
    }
    TQuery* query() const { return session.query; }
    QString value(const char* Field) const {
        return session.query->FieldByName(QString::fromLatin1(Field))->AsString();
    }
    // Keys go where the focus is, as the user's do.
    void key(Qt::Key Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Key, Mods);
    }
    void type(const QString& Text) {
        for (QChar c : Text) QTest::keyClicks(QApplication::focusWidget(), QString(c));
    }
    QWidget* viewport() const {
        return static_cast<QAbstractScrollArea*>(grid->Handle())->viewport();
    }
    QScrollBar* vbar() const {
        return static_cast<QAbstractScrollArea*>(grid->Handle())->verticalScrollBar();
    }
    void click(int Col, int Row) {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, grid->CellRect(Col, Row).center());
    }
    void wheel(int Delta) {
        const QPoint pos = grid->CellRect(1, 1).center();
        QWheelEvent e(pos, viewport()->mapToGlobal(pos), QPoint(), QPoint(0, Delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport(), &e);
    }
    QString storedCompany(int CustNo) const {
        const QStringList rows =
            db.Sql(QStringLiteral("select Company from customer where CustNo = %1").arg(CustNo));
        return rows.value(0);
    }
};
