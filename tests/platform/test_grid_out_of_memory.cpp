// Pasting 10 MB into a cell with little memory left: the allocation fails for real, in a child
// run of this program that lowers its own address-space limit (RLIMIT_AS) just above what it
// uses before it pastes. The paste is cancelled with the layer's Japanese message, the cell keeps
// what it had, and the program goes on (the child types on and exits normally). A paint that
// reads a 10 MB value under the same limit says so once, between events, and the grid goes on.
// Under the address sanitizer the test is skipped: its allocator takes its regions of address
// space ahead of need, so a limit on the address space does not reliably fail the paste's
// allocation (seen both ways from one build).
#include <sys/resource.h>

#include <QClipboard>
#include <QFile>
#include <QScopeGuard>
#include <cstdio>
#include <new>
#include <utility>

#include "child_run.h"
#include "error_sink.h"
#include "grid_support.h"

using Window = GridWindow<TDBGrid>;

namespace {

constexpr const char* ChildVariable = "GRID_OUT_OF_MEMORY_CHILD";
constexpr qsizetype PastedCharacters = 10'000'000;  // 20 MB as UTF-16
constexpr rlim_t Headroom = 16 << 20;               // bytes of address space left to the paste

// The process's address space now, in bytes.
rlim_t AddressSpace() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ')[0].toLongLong()) << 10;
    return 0;
}

void ctrlV() {
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_V, QString(QChar(0x16)),
                        Qt::ControlModifier);
}

// The child: Notes (text of no declared size) of the first customer, the editor open with "abc"
// typed or the cell browsing; the paste under the lowered limit; what it left, on stdout.
int RunChild(const QString& Where) {
    Application->Initialize();
    TErrorSink sink(nullptr);
    sink.Install();
    Window w(false);
    w.db.Sql(QStringLiteral("alter table customer add column Notes text"));
    w.session.Open(QStringLiteral("select CustNo, Notes from customer.db"));
    w.grid->SetDataSource(w.session.source);
    if (!w.Ready()) return 2;
    w.key(Qt::Key_Right);
    if (Where == QLatin1String("editor")) {
        w.key(Qt::Key_F2);
        if (!QTest::qWaitFor([&] { return w.grid->InplaceEditor()->Focused(); })) return 3;
        w.type(QStringLiteral("abc"));
    }
    QGuiApplication::clipboard()->setText(QString(PastedCharacters, QLatin1Char('x')));
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    const rlimit low{AddressSpace() + Headroom, old.rlim_max};
    if (low.rlim_cur == Headroom || setrlimit(RLIMIT_AS, &low) != 0) return 4;
    ctrlV();
    setrlimit(RLIMIT_AS, &old);
    const auto editorText = [&] {
        return w.grid->EditorMode() ? w.grid->InplaceEditor()->Text() : QStringLiteral("-");
    };
    std::printf("messages=%s\n", qPrintable(sink.messages.join(QLatin1Char('|'))));
    std::printf("after paste=%s\n", qPrintable(editorText()));
    std::printf("state=%d\n", int(w.query()->State()));
    w.type(QStringLiteral("d"));
    std::printf("after typing=%s\n", qPrintable(editorText()));
    return 0;
}

// A link of another control on the grid's data source that runs out of memory once, as the
// dataset goes into edit.
class FailingLink : public TDataLink {
public:
    bool armed = true;

protected:
    void EditingChanged() override {
        if (Editing() && std::exchange(armed, false)) throw std::bad_alloc();
    }
};

// The child of the paint: Notes of the 5th customer, below the first screen, holds 10 MB. Under
// the lowered limit a page down shows it, and reading its value for the paint runs out of memory:
// the message comes once, between events, however often the grid is painted meanwhile, and the
// grid goes on once memory is back.
int RunPaintChild() {
    Application->Initialize();
    TErrorSink sink(nullptr);
    sink.Install();
    Window w(false);
    // Under 96 pixels high: Qt's raster engine fills a taller area on threads of a pool, which it
    // waits for even when one could not be started under the limit.
    w.form->SetClientHeight(90);
    w.db.Sql(QStringLiteral("alter table customer add column Notes text"));
    w.db.Sql(QStringLiteral("update customer set Notes = replace(hex(zeroblob(%1)), '0', 'x') "
                            "where CustNo = (select CustNo from customer order by CustNo "
                            "limit 1 offset 4)")
                 .arg(PastedCharacters / 2));
    w.session.Open(QStringLiteral("select CustNo, Notes from customer.db"));
    w.grid->SetDataSource(w.session.source);
    if (!w.Ready()) return 2;
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    const rlimit low{AddressSpace() + Headroom, old.rlim_max};
    if (low.rlim_cur == Headroom || setrlimit(RLIMIT_AS, &low) != 0) return 4;
    w.key(Qt::Key_PageDown);
    const bool shown = QTest::qWaitFor([&] { return !sink.messages.isEmpty(); }, 20000);
    for (int i = 0; i < 3; ++i) w.viewport()->repaint();
    QCoreApplication::processEvents();
    setrlimit(RLIMIT_AS, &old);
    std::printf("shown=%d\n", int(shown));
    std::printf("messages=%s\n", qPrintable(sink.messages.join(QLatin1Char('|'))));
    const int recNo = w.query()->RecNo();
    w.key(Qt::Key_Down);
    w.viewport()->repaint();
    std::printf("moved=%d\n", w.query()->RecNo() - recNo);
    std::printf("state=%d\n", int(w.query()->State()));
    std::printf("messages after=%d\n", int(sink.messages.size()));
    return 0;
}

}  // namespace

class TestGridOutOfMemory : public QObject {
    Q_OBJECT

private slots:
    void aPasteBeyondTheMemoryLeftIsCancelled_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("afterPaste");  // the editor's text ("-": no editor)
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("afterTyping");
        QTest::newRow("in the editor") << "editor"
                                       << "abc" << int(dsEdit) << "abcd";
        QTest::newRow("on a browsing cell") << "cell"
                                            << "-" << int(dsBrowse) << "d";
    }
    void aPasteBeyondTheMemoryLeftIsCancelled() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer's allocator does not fail under an address-space limit reliably");
#endif
        QFETCH(QString, where);
        QFETCH(QString, afterPaste);
        QFETCH(int, state);
        QFETCH(QString, afterTyping);
        QStringList lines;
        QVERIFY(RunChildCase(ChildVariable, where, &lines));
        QCOMPARE(lines,
                 QStringList(
                     {QStringLiteral("messages=メモリが足りないため、この編集を取り消しました。"),
                      "after paste=" + afterPaste, "state=" + QString::number(state),
                      "after typing=" + afterTyping}));
    }

    // Memory runs out after the paste has put the record into edit: the edit is cancelled, the
    // record browses again as it was, and the program says so once.
    void aPasteThatRunsOutOfMemoryOnceEditingIsCancelled() {
        TErrorSink sink(nullptr);
        sink.Install();
        auto uninstall = qScopeGuard([] { Application->SetOnException(TExceptionEvent()); });
        Window w;
        QVERIFY(w.Ready());
        FailingLink link;
        link.SetDataSource(w.session.source);
        w.key(Qt::Key_Right);
        const QString company = w.value("Company");
        QGuiApplication::clipboard()->setText(QStringLiteral("貼り付け"));
        ctrlV();
        QVERIFY(!link.armed);
        QCOMPARE(sink.messages.size(), 1);
        QCOMPARE(w.query()->State(), dsBrowse);
        QVERIFY(!w.grid->EditorMode());
        QCOMPARE(w.value("Company"), company);
        QCOMPARE(w.storedCompany(3001), company);
        // The grid goes on: the next paste edits the cell.
        ctrlV();
        QCOMPARE(w.query()->State(), dsEdit);
        QCOMPARE(w.grid->InplaceEditor()->Text(), QStringLiteral("貼り付け"));
    }

    // Painting a value beyond the memory left: the paint stops, the window does not.
    void aPaintBeyondTheMemoryLeftIsSaidOnceAndTheGridGoesOn() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer's allocator does not fail under an address-space limit reliably");
#endif
        QStringList lines;
        QVERIFY(RunChildCase(ChildVariable, QStringLiteral("paint"), &lines));
        QCOMPARE(
            lines,
            QStringList(
                {"shown=1", QStringLiteral("messages=メモリが足りないため、操作を実行できません。"),
                 "moved=1", "state=" + QString::number(int(dsBrowse)), "messages after=1"}));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (qEnvironmentVariable(ChildVariable) == QLatin1String("paint")) return RunPaintChild();
    if (qEnvironmentVariableIsSet(ChildVariable))
        return RunChild(qEnvironmentVariable(ChildVariable));
    TestGridOutOfMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_grid_out_of_memory.moc"
