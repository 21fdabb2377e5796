// Moving through a result much larger than the grid's window of rows: keys, wheel, scroll bar,
// clicks, and columns wider than the grid.
#include "grid_support.h"

namespace {
constexpr int Rows = 10000;
const char* const BigSql = "select id, name, city from big";
}  // namespace

using Window = GridWindow<TDBGrid>;

// The sample database with a table of Rows generated records.
struct BigWindow : Window {
    static bool Prepared(DbFixture& Db) {
        return Db.Sql(QStringLiteral(
                          "create table big (id integer primary key, name varchar(20), city "
                          "varchar(15));"
                          "with recursive n(i) as (select 1 union all select i + 1 from n where i "
                          "< %1) insert into big select i, 'name ' || i, 'city ' || i from n;"
                          "select count(*) from big")
                          .arg(Rows))
                   .value(0) == QString::number(Rows);
    }
    BigWindow() : Window(false) {
        if (!Prepared(db)) return;
        session.Open(QString::fromLatin1(BigSql));
        grid->SetDataSource(session.source);
    }
    int recNo() const { return query()->RecNo(); }
};

// A grid that tells the ids of the rows it shows, read as it paints them.
class ShowingGrid : public TDBGrid {
public:
    using TDBGrid::TDBGrid;
    QList<qint64> Shown() const {
        QList<qint64> ids;
        TDataLink* link = DataLink();
        const int active = link->ActiveRecord();
        for (int r = 0; r < link->RecordCount(); ++r) {
            link->SetActiveRecord(r);
            ids << link->DataSet()->FieldByName("id")->AsLargeInt();
        }
        link->SetActiveRecord(active);
        return ids;
    }
};

class TestGridNavigation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Application->Initialize(); }

    void keysMoveTheCurrentRecord() {
        BigWindow w;
        QVERIFY(w.Ready());
        QCOMPARE(w.query()->RecordCount(), Rows);
        const int page = w.grid->VisibleRowCount();
        QVERIFY(page > 3 && page < 20);
        w.key(Qt::Key_Down);
        w.key(Qt::Key_Down);
        QCOMPARE(w.recNo(), 3);
        QCOMPARE(w.grid->Row(), 3);
        w.key(Qt::Key_Up);
        QCOMPARE(w.recNo(), 2);
        w.key(Qt::Key_PageDown);
        QCOMPARE(w.recNo(), 2 + page);
        QCOMPARE(w.grid->Row(), page);  // the current row stays in view at the bottom
        w.key(Qt::Key_PageUp);
        QCOMPARE(w.recNo(), 2);

        w.key(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(w.recNo(), Rows);
        QCOMPARE(w.grid->Row(), page);
        QCOMPARE(w.value("id"), QString::number(Rows));
        QCOMPARE(w.vbar()->maximum(), Rows - 1);
        QCOMPARE(w.vbar()->value(), Rows - 1);
        QCOMPARE(w.query()->State(), dsBrowse);
        w.key(Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(w.recNo(), 1);
        QCOMPARE(w.grid->Row(), 1);
        QCOMPARE(w.vbar()->value(), 0);

        // Columns: Home and End, Tab through the record into the next one, Shift+Tab back.
        w.key(Qt::Key_End);
        QCOMPARE(w.grid->SelectedIndex(), 2);
        w.key(Qt::Key_Home);
        QCOMPARE(w.grid->SelectedIndex(), 0);
        w.key(Qt::Key_Right);
        QCOMPARE(w.grid->SelectedField()->FieldName(), QString("name"));
        w.key(Qt::Key_Tab);
        w.key(Qt::Key_Tab);
        QCOMPARE(w.grid->SelectedIndex(), 0);
        QCOMPARE(w.recNo(), 2);
        w.key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(w.grid->SelectedIndex(), 2);
        QCOMPARE(w.recNo(), 1);
        QVERIFY(w.grid->Focused());
    }

    void theWheelMovesOneRecordPerNotch_data() {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<int>("recNo");
        QTest::newRow("one notch down") << QList<int>{-120} << 2;
        QTest::newRow("two notches at once") << QList<int>{-240} << 3;
        QTest::newRow("half notches add up") << QList<int>{-60, -60, -60} << 2;
        QTest::newRow("down then up") << QList<int>{-120, -120, -120, 120} << 3;
        QTest::newRow("up at the first record") << QList<int>{120} << 1;
    }
    void theWheelMovesOneRecordPerNotch() {
        QFETCH(QList<int>, deltas);
        QFETCH(int, recNo);
        BigWindow w;
        QVERIFY(w.Ready());
        for (int d : deltas) w.wheel(d);
        QCOMPARE(w.recNo(), recNo);
        QCOMPARE(w.vbar()->value(), recNo - 1);
    }

    void theScrollBarStandsForTheRecordNumber() {
        BigWindow w;
        QVERIFY(w.Ready());
        QScrollBar* bar = w.vbar();
        QCOMPARE(bar->maximum(), Rows - 1);
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(w.recNo(), 2);
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(w.recNo(), 2 + w.grid->VisibleRowCount());
        bar->setSliderPosition(4999);  // what dragging the thumb does
        QCOMPARE(w.recNo(), 5000);
        QCOMPARE(w.value("name"), QString("name 5000"));
        QCOMPARE(bar->value(), 4999);
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(w.recNo(), Rows);
        // The grid's own message for one line up, as a program sends it.
        w.grid->Perform(WM_VSCROLL, SB_LINEUP, 0);
        QCOMPARE(w.recNo(), Rows - 1);
    }

    // A table not counted yet: the bar's range comes from its keys (here one record in three is
    // gone), until the count, taken between events, is known; then it is exact.
    void theScrollBarStandsOnAnEstimateUntilCounted() {
        Window w(false);
        QVERIFY(BigWindow::Prepared(w.db));
        QCOMPARE(w.db.Sql("delete from big where id % 3 = 0; select count(*) from big"),
                 QStringList{QString::number(Rows - Rows / 3)});
        w.session.Open(QString::fromLatin1(BigSql));
        w.grid->SetDataSource(w.session.source);
        QVERIFY(w.Ready());
        QVERIFY(!w.query()->RecordCountKnown());
        QScrollBar* bar = w.vbar();
        QCOMPARE(bar->maximum(), Rows - 1);
        QCOMPARE(bar->value(), 0);
        w.key(Qt::Key_PageDown);
        QCOMPARE(bar->value(), w.query()->RecNo() - 1);
        // The last screen comes from the end of the table at once; the count comes later,
        // between events, and with it the exact record number and range.
        w.key(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(w.value("id"), QString::number(Rows));
        QCOMPARE(bar->value(), bar->maximum());
        QTRY_VERIFY(w.query()->RecordCountKnown());
        QVERIFY(w.query()->RecNoKnown());
        QCOMPARE(w.query()->RecNo(), Rows - Rows / 3);
        QCOMPARE(bar->maximum(), Rows - Rows / 3 - 1);
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(w.value("id"), QString::number(Rows));
        w.key(Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->maximum(), Rows - Rows / 3 - 1);
    }

    // The thumb dragged over a table with holes in its ids: wherever it stops, the rows shown
    // are consecutive records with the current one among them, the bar stands on its record
    // number, and once the count has come in between events the number is exact and the rows
    // the same.
    void theThumbShowsTheRecordsAtItsPlace_data() {
        QTest::addColumn<QString>("holes");
        QTest::newRow("a range deleted") << "delete from big where id between 2000 and 4000";
        QTest::newRow("a few huge ids")
            << "delete from big where id between 2000 and 8500;"
               "insert into big values (1000000000, 'far', 'x'), (4000000000000, 'farther', 'x')";
    }
    void theThumbShowsTheRecordsAtItsPlace() {
        QFETCH(QString, holes);
        GridWindow<ShowingGrid> w(false);
        QVERIFY(BigWindow::Prepared(w.db));
        QVERIFY(w.db.Sql(holes).isEmpty());
        QList<qint64> all;
        for (const QString& id : w.db.Sql("select id from big order by id")) all << id.toLongLong();
        w.session.Open(QString::fromLatin1(BigSql));
        w.grid->SetDataSource(w.session.source);
        QVERIFY(w.Ready());
        QScrollBar* bar = w.vbar();
        auto consecutive = [&] {
            const QList<qint64> shown = w.grid->Shown();
            const qsizetype first = all.indexOf(shown.value(0));
            return !shown.isEmpty() && first >= 0 && all.mid(first, shown.size()) == shown &&
                   shown.contains(w.query()->FieldByName("id")->AsLargeInt());
        };
        for (int tenth : {5, 1, 9, 10, 3}) {
            bar->setSliderPosition(int(qint64(bar->maximum()) * tenth / 10));
            QVERIFY2(consecutive(), qPrintable(QString("at %1 tenths").arg(tenth)));
            QCOMPARE(bar->value(), w.query()->RecNo() - 1);
            QTRY_VERIFY(w.query()->RecNoKnown());
            QVERIFY(consecutive());
            const qint64 id = w.query()->FieldByName("id")->AsLargeInt();
            QCOMPARE(w.query()->RecNo(), all.indexOf(id) + 1);
            QCOMPARE(bar->value(), w.query()->RecNo() - 1);
        }
        QTRY_VERIFY(w.query()->RecordCountKnown());
        QCOMPARE(bar->maximum(), int(all.size()) - 1);
    }

    void clicksSelectTheCellUnderThePointer() {
        BigWindow w;
        QVERIFY(w.Ready());
        w.key(Qt::Key_PageDown);
        const int start = w.recNo();
        w.click(2, 2);
        QCOMPARE(w.grid->Row(), 2);
        QCOMPARE(w.grid->Col(), 2);
        QCOMPARE(w.value("id"), QString::number(start - w.grid->VisibleRowCount() + 2));
        w.click(0, 4);  // the indicator column selects the record, the column stays
        QCOMPARE(w.grid->Row(), 4);
        QCOMPARE(w.grid->Col(), 2);
        w.click(3, 0);  // titles select nothing
        QCOMPARE(w.grid->Row(), 4);
        QCOMPARE(w.grid->Col(), 2);
        QVERIFY(!w.grid->EditorMode());
    }

    void wideColumnsScrollSideways() {
        BigWindow w;
        QVERIFY(w.Ready());
        for (int i = 0; i < 3; ++i) w.grid->Columns(i)->SetWidth(250);
        QCOMPARE(w.grid->LeftCol(), 1);
        w.key(Qt::Key_End);
        QVERIFY(w.grid->LeftCol() > 1);
        const QRect cell = w.grid->CellRect(w.grid->Col(), w.grid->Row());
        QVERIFY(!cell.isEmpty());
        QVERIFY(cell.right() < w.grid->ClientWidth());
        QVERIFY(w.grid->CellRect(1, 1).isEmpty());  // scrolled out
        QTRY_VERIFY(static_cast<QAbstractScrollArea*>(w.grid->Handle())
                        ->horizontalScrollBar()
                        ->isVisible());
        w.key(Qt::Key_Home);
        QCOMPARE(w.grid->LeftCol(), 1);
        // The editor follows its cell.
        w.key(Qt::Key_F2);
        QCOMPARE(w.grid->InplaceEditor()->BoundsRect(), w.grid->CellRect(1, 1));
    }
};

QTEST_MAIN(TestGridNavigation)
#include "test_grid_navigation.moc"
