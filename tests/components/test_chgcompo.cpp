// ChangeComponentClass: a live component replaced by an instance of a descendant class.
#include <QPointer>
#include <QTranslator>
#include <QtTest>

#include "Controls.h"
#include "Streams.h"
#include "qvChgCompo.h"

// Puts small components into a TWindow, has ChangeComponentClass replace them, and checks what the
// returned instance took over or, when the call throws, what is left behind. The TThing family
// carries settings and handlers as Qt properties, and its descendants vary a default, a refusal, a
// parent or the wiring after loading. The TBox family logs the order of parent and width. A
// replacement destroys the old component, so tests watch it through a QPointer and go on with the
// result, while after a refusal the old pointer stays good.
class TThing;

// The window: owner of the things, and the object their handlers are methods of.
class TWindow : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TThing* Thing1 MEMBER Thing1 STORED false)
public:
    Q_INVOKABLE explicit TWindow(TComponent* AOwner) : TComponent(AOwner) {}
    // Handlers name this method by string, as in TNotifyEvent(&window, "ThingChange"), so a rename
    // must reach those strings too. The body is empty because the tests compare an event's Data
    // and Code and don't fire it.
    Q_INVOKABLE void ThingChange(TObject*) {}
    // No test assigns this field. Giving a TThing owned by the window the name "Thing1" is
    // expected to fill it, and a replacement to point it at the new instance.
    TThing* Thing1 = nullptr;
};

// Not a control: no parent. Two events, a setting with a default.
class TThing : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
    Q_PROPERTY(TNotifyEvent OnAction READ OnAction WRITE SetOnAction)
    Q_PROPERTY(TNotifyEvent OnOwn READ OnOwn WRITE SetOnOwn)
    Q_CLASSINFO("default:Size", "7")
public:
    // Q_INVOKABLE makes the constructor callable through a QMetaObject, and a QMetaObject is what
    // ChangeComponentClass receives as the new class.
    Q_INVOKABLE explicit TThing(TComponent* AOwner) : TComponent(AOwner) {}
    Q_INVOKABLE void OwnMethod(TObject*) {}
    int Size() const { return FSize; }
    void SetSize(int v) { FSize = v; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& v) {
        // Throws before FCaption is touched, so a refused caption leaves the earlier one in place.
        if (!AcceptsCaption(v)) throw EInvalidOperation("caption refused: " + v);
        FCaption = v;
    }
    TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& e) { FOnChange = e; }
    TNotifyEvent OnAction() const { return FOnAction; }
    void SetOnAction(const TNotifyEvent& e) { FOnAction = e; }
    TNotifyEvent OnOwn() const { return FOnOwn; }
    void SetOnOwn(const TNotifyEvent& e) { FOnOwn = e; }

protected:
    // SetCaption asks this hook, so a descendant's refusal strikes wherever the property is
    // written, also while a stored caption is being read.
    virtual bool AcceptsCaption(const QString&) const { return true; }
    // The starting value must agree with the "default:Size" class info. It is protected so that a
    // descendant's constructor can start from another default.
    int FSize = 7;

private:
    QString FCaption;
    TNotifyEvent FOnChange, FOnAction, FOnOwn;
};

// A descendant with a default of its own.
class TBetterThing : public TThing {
    Q_OBJECT
    Q_CLASSINFO("default:Size", "9")
public:
    // The 9 set here and the 9 in the class info belong together: a stream that leaves Size out
    // leaves the instance with what its constructor gave it.
    Q_INVOKABLE explicit TBetterThing(TComponent* AOwner) : TThing(AOwner) { FSize = 9; }
};

// A descendant that refuses the stored caption.
class TPickyThing : public TThing {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TPickyThing(TComponent* AOwner) : TThing(AOwner) {}

protected:
    // Only an empty caption passes, so "Hello" makes SetCaption throw.
    bool AcceptsCaption(const QString& v) const override { return v.isEmpty(); }
};

// A descendant with parents, for a thing that has none.
class TParentedThing : public TThing {
    Q_OBJECT
    Q_CLASSINFO("HasParent", "true")
public:
    Q_INVOKABLE explicit TParentedThing(TComponent* AOwner) : TThing(AOwner) {}
    // The class info tells the same to code that holds only the meta-object, with no instance to
    // ask. Change both together.
    bool HasParent() const override { return true; }
};

// A descendant that, once read, wires its own OnChange when the stream gave it none.
class TSelfWiringThing : public TThing {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSelfWiringThing(TComponent* AOwner) : TThing(AOwner) {}
    // The check comes after the inherited call, and an OnChange that is already assigned is left
    // alone. This gives the tests a handler that neither the old component nor its stream had.
    void Loaded() override {
        TThing::Loaded();
        if (!OnChange().Assigned()) SetOnChange(TNotifyEvent(this, "OwnMethod"));
    }
};

// A pair with no events or settings of its own, for a replacement that has little more than name,
// tag and owner to carry. TPlain also serves as a neighbour in the owner's list and as a rival for
// a name.
class TPlain : public TComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TPlain(TComponent* AOwner) : TComponent(AOwner) {}
};
class TPlainer : public TPlain {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TPlainer(TComponent* AOwner) : TPlain(AOwner) {}
};

// A control-like component: it has a parent and records the order of what happens to it.
class TBox : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_CLASSINFO("HasParent", "true")
public:
    Q_INVOKABLE explicit TBox(TComponent* AOwner) : TComponent(AOwner) {}
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override { return FParent; }
    // The parent is stored and logged before ParentChanged runs, so whatever a descendant logs
    // there comes after the "Parent=" entry. A null parent is logged as "Parent=nil" and calls the
    // hook as well.
    void SetParentComponent(TComponent* Value) override {
        FParent = Value;
        log.append(Value ? "Parent=" + Value->Name() : QString("Parent=nil"));
        ParentChanged();
    }
    int Width() const { return FWidth; }
    void SetWidth(int v) {
        FWidth = v;
        log.append("Width");
    }
    QStringList log;

protected:
    virtual void ParentChanged() {}

private:
    // A QPointer turns null when the parent is destroyed, so GetParentComponent cannot return a
    // dangling pointer.
    QPointer<TComponent> FParent;
    int FWidth = 0;
};

// Like the pick-list grid: on getting a parent it makes a list of its own.
class TListBox : public TBox {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TListBox(TComponent* AOwner) : TBox(AOwner) {}
    TComponent* FList = nullptr;

protected:
    void ParentChanged() override {
        // The guard keeps it to one list however often the parent changes. The list is owned by
        // this box, not by the window, and so does not add to the window's component count.
        if (!FList) {
            FList = new TComponent(this);
            log.append("list made");
        }
    }
};

// Shares only TComponent with TThing, which makes it neither that class nor a descendant.
class TOtherThing : public TComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TOtherThing(TComponent* AOwner) : TComponent(AOwner) {}
};

class TestChgCompo : public QObject {
    Q_OBJECT
private slots:
    void classWithoutEvents() {
        TWindow window(nullptr);
        auto* plain = new TPlain(&window);
        plain->SetName("Plain1");
        plain->SetTag(5);
        // Turns null when the object dies, which shows that the old instance is really gone; the
        // raw pointer plain dangles after the call.
        QPointer<TComponent> old = plain;
        TComponent* result = ChangeComponentClass(plain, &TPlainer::staticMetaObject);
        QVERIFY(old.isNull());
        QCOMPARE(result->ClassName(), QString("TPlainer"));
        QCOMPARE(result->Name(), QString("Plain1"));
        QCOMPARE(result->Tag(), 5);
        QCOMPARE(result->Owner(), &window);
        QCOMPARE(window.ComponentCount(), 1);
    }

    void takesNameOwnerSettingsAndHandlers() {
        TWindow window(nullptr);
        // The neighbours on either side show where the new instance lands: before, thing, after
        // becomes before, after, result, so it goes to the end and not into the old place.
        auto* before = new TPlain(&window);
        auto* thing = new TThing(&window);
        auto* after = new TPlain(&window);
        thing->SetName("Thing1");
        thing->SetCaption("Hello");
        thing->SetOnChange(TNotifyEvent(&window, "ThingChange"));
        thing->SetOnOwn(TNotifyEvent(thing, "OwnMethod"));
        QCOMPARE(window.Thing1, thing);

        // The window's handler does not travel in the stream; it comes back all the same.
        TMemoryStream probe;
        probe.WriteComponent(thing);
        // If the handler were in these bytes, finding it on the result would not show that it is
        // carried over separately from the stream.
        QVERIFY(!probe.Bytes().contains("OnChange"));

        // The probe is alive both here and at the comparison, so it counts on both sides; a
        // difference would be a stream left over by the call.
        const int streams = TMemoryStream::InstanceCount();
        auto* result = qobject_cast<TBetterThing*>(
            ChangeComponentClass(thing, &TBetterThing::staticMetaObject));
        QVERIFY(result);
        QCOMPARE(TMemoryStream::InstanceCount(), streams);
        QCOMPARE(result->Owner(), &window);
        QCOMPARE(result->Name(), QString("Thing1"));
        QCOMPARE(window.Thing1, result);  // the window's field follows the name
        QCOMPARE(window.ComponentCount(), 3);
        QCOMPARE(window.Components(0), before);
        QCOMPARE(window.Components(1), after);
        QCOMPARE(window.Components(2), result);
        QCOMPARE(result->Caption(), QString("Hello"));
        QCOMPARE(result->OnChange().Data, &window);
        QCOMPARE(result->OnChange().Code, QByteArray("ThingChange"));
        QVERIFY(!result->OnAction().Assigned());  // nil stays nil
        QCOMPARE(result->OnOwn().Data, result);   // its own method: the new instance's
        QCOMPARE(result->OnOwn().Code, QByteArray("OwnMethod"));
    }

    void handlersOfAnotherObjectOverwriteWhatTheStreamSet() {
        // A handler set in the new instance by reading is replaced by the old one's, nil too.
        TWindow window(nullptr);
        auto* thing = new TThing(&window);
        thing->SetOnAction(TNotifyEvent(&window, "ThingChange"));
        TMemoryStream stream;
        stream.WriteComponent(thing);
        // Writing leaves the position behind the data, so reading has to start again from the
        // beginning.
        stream.SetPosition(0);
        TSelfWiringThing read(nullptr);
        stream.ReadComponent(&read);
        // The control case: reading alone ends with OnChange wired by Loaded. The nil found after
        // the replacement must therefore come from the old component's own nil being put over it.
        QVERIFY2(read.OnChange().Assigned(), "reading the old one's stream leaves OnChange nil");
        auto* result = qobject_cast<TSelfWiringThing*>(
            ChangeComponentClass(thing, &TSelfWiringThing::staticMetaObject));
        QVERIFY(result);
        QCOMPARE(result->OnAction().Data, &window);
        QVERIFY(!result->OnChange().Assigned());
    }

    void settingsAtTheirDefaultsKeepTheNewClassDefaults_data() {
        QTest::addColumn<int>("oldSize");
        QTest::addColumn<int>("newSize");
        // Size 7 is TThing's default, so it doesn't count as a setting and the result keeps
        // TBetterThing's 9. Size 3 differs from the default and arrives as 3.
        QTest::newRow("default") << 7 << 9;
        QTest::newRow("set") << 3 << 3;
    }
    void settingsAtTheirDefaultsKeepTheNewClassDefaults() {
        QFETCH(int, oldSize);
        QFETCH(int, newSize);
        TWindow window(nullptr);
        auto* thing = new TThing(&window);
        thing->SetSize(oldSize);
        auto* result = qobject_cast<TBetterThing*>(
            ChangeComponentClass(thing, &TBetterThing::staticMetaObject));
        QCOMPARE(result->Size(), newSize);
    }

    void theNewControlGetsItsParentBeforeAnySetting() {
        TWindow window(nullptr);
        auto* panel = new TBox(&window);
        panel->SetName("Panel1");
        auto* box = new TBox(&window);
        box->SetName("Box1");
        box->SetParentComponent(panel);
        box->SetWidth(420);
        auto* result =
            qobject_cast<TListBox*>(ChangeComponentClass(box, &TListBox::staticMetaObject));
        QVERIFY(result);
        QCOMPARE(result->GetParentComponent(), panel);
        QCOMPARE(result->Width(), 420);
        // The new instance has a log of its own, starting empty, so these entries are the whole
        // order of its making: parent first, then the list made in response, and the width last.
        QCOMPARE(result->log, QStringList({"Parent=Panel1", "list made", "Width"}));
        QVERIFY(result->FList);
        QCOMPARE(result->FList->Owner(), result);
    }

    void failuresWhileReadingPropagateAndFreeTheStream_data() {
        QTest::addColumn<const QMetaObject*>("newClass");
        QTest::addColumn<QString>("message");
        // The second column is a fragment expected in the error text: here the contested name, in
        // the next row the start of SetCaption's own message.
        QTest::newRow("name clash") << &TBetterThing::staticMetaObject << "Thing1";
        QTest::newRow("setting refused") << &TPickyThing::staticMetaObject << "caption refused";
    }
    void failuresWhileReadingPropagateAndFreeTheStream() {
        QFETCH(const QMetaObject*, newClass);
        QFETCH(QString, message);
        TWindow window(nullptr);
        auto* thing = new TThing(&window);
        thing->SetName("Thing1");
        thing->SetCaption("Hello");
        QPointer<TComponent> old = thing;
        if (QByteArray(QTest::currentDataTag()) == "name clash") {
            // Another component takes the name as soon as the old one is gone.
            auto* other = new TPlain(&window);
            // QObject emits destroyed while the old instance is being torn down, so the rival
            // takes "Thing1" before the new instance can be given it. With other as context, the
            // connection ends if other goes first.
            connect(thing, &QObject::destroyed, other, [other] { other->SetName("Thing1"); });
        }
        const int streams = TMemoryStream::InstanceCount();
        try {
            ChangeComponentClass(thing, newClass);
            QFAIL("the replacement succeeded");
        } catch (const Exception& e) {
            QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
        }
        QCOMPARE(TMemoryStream::InstanceCount(), streams);
        QVERIFY(old.isNull());  // the error came after the old one was destroyed
        // The new instance stays with the owner, not loading any more; the owner frees it.
        TComponent* made = nullptr;
        // The call threw and returned no pointer, so the new instance is looked up among the
        // owner's components. Comparing meta-objects demands the exact class and passes over the
        // rival TPlain.
        for (int i = 0; i < window.ComponentCount(); ++i)
            if (window.Components(i)->metaObject() == newClass) made = window.Components(i);
        QVERIFY(made);
        QVERIFY(!made->IsLoading());
    }

    void unfitClassesAreRefusedBeforeAnythingChanges_data() {
        QTest::addColumn<const QMetaObject*>("newClass");
        QTest::addColumn<QString>("message");
        QTest::newRow("unrelated")
            << &TOtherThing::staticMetaObject << "not TThing or a descendant";
        // Descent counts in one direction only: TThing derives from TComponent, so TComponent is
        // no descendant of it.
        QTest::newRow("ancestor") << &TComponent::staticMetaObject << "not TThing or a descendant";
        // This class does descend from TThing, so it is refused for its parent and not for its
        // ancestry.
        QTest::newRow("parented for a thing without parent")
            << &TParentedThing::staticMetaObject << "a TParentedThing has a parent";
        QTest::newRow("no class") << static_cast<const QMetaObject*>(nullptr) << "No class";
    }
    void unfitClassesAreRefusedBeforeAnythingChanges() {
        QFETCH(const QMetaObject*, newClass);
        QFETCH(QString, message);
        TWindow window(nullptr);
        auto* thing = new TThing(&window);
        thing->SetName("Thing1");
        QPointer<TComponent> old = thing;
        try {
            ChangeComponentClass(thing, newClass);
            QFAIL("the replacement was made");
        } catch (const EComponentError& e) {
            QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
        }
        // Still set, so the old instance was not destroyed and thing may be used in the checks
        // below.
        QVERIFY(!old.isNull());
        QCOMPARE(window.ComponentCount(), 1);
        QCOMPARE(thing->Name(), QString("Thing1"));
        QCOMPARE(window.Thing1, thing);
    }

    void aControlClassForAPlainComponentIsRefused() {
        TWindow window(nullptr);
        auto* plain = new TComponent(&window);
        // Establishes the reason for the refusal: TControl descends from TComponent, so ancestry
        // is no obstacle, but its class has a parent and the plain component has none.
        QVERIFY(ClassHasParent(&TControl::staticMetaObject));
        QVERIFY_THROWS_EXCEPTION(EComponentError,
                                 ChangeComponentClass(plain, &TControl::staticMetaObject));
        QCOMPARE(window.ComponentCount(), 1);
        QCOMPARE(window.Components(0), plain);
    }

    void refusalsAreInJapaneseInThisBuild() {
        QTranslator japanese;
        QVERIFY(japanese.load(":/i18n/components_ja.qm"));
        QCoreApplication::installTranslator(&japanese);
        TWindow window(nullptr);
        auto* thing = new TThing(&window);
        thing->SetName("Thing1");
        // Stays empty if nothing is thrown, and the comparison at the end then fails, so the try
        // block needs no QFAIL.
        QString message;
        try {
            ChangeComponentClass(thing, &TOtherThing::staticMetaObject);
        } catch (const EComponentError& e) {
            message = e.Message();
        }
        // Taken out before the comparison, because a failing QCOMPARE leaves the function at once.
        QCoreApplication::removeTranslator(&japanese);
        QCOMPARE(message, QString::fromUtf8("Thing1 を TOtherThing で置き換えることはできません: "
                                            "TOtherThing は TThing でもその子孫でもありません。"));
    }
};

// The guiless main creates a QCoreApplication only. That is enough because TControl is used here
// just through its meta-object and no control is created.
QTEST_GUILESS_MAIN(TestChgCompo)
#include "test_chgcompo.moc"
