// Ownership, names, class references and event properties of the component model.
#include <QPointer>
#include <QtTest>

#include "Classes.h"

// The component the tests work on. OnChange is declared before OnAction, so a property list that
// comes back with OnAction first shows that it is sorted by name.
class TGadget : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
    Q_PROPERTY(TNotifyEvent OnAction READ OnAction WRITE SetOnAction)
    Q_CLASSINFO("default:Size", "7")
public:
    // Q_INVOKABLE puts the constructor in the meta-object. TComponent::Create is given nothing of
    // the class but its meta-object, so the constructor has to be reachable from there.
    Q_INVOKABLE explicit TGadget(TComponent* AOwner) : TComponent(AOwner) {}
    int Size() const { return FSize; }
    void SetSize(int v) { FSize = v; }
    TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& e) { FOnChange = e; }
    TNotifyEvent OnAction() const { return FOnAction; }
    void SetOnAction(const TNotifyEvent& e) { FOnAction = e; }
    void Fire() { FOnChange(this); }

private:
    // Must stay equal to the "default:Size" class info: defaultsAreDeclaredOrEmpty expects the
    // Size of a new gadget to count as the default.
    int FSize = 7;
    TNotifyEvent FOnChange, FOnAction;
};

// Plays two parts: the receiver of an event, whose GadgetChange is found by name and so has to be
// invokable, and the owner whose Gadget1 field follows the gadget of that name.
class TListener : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TGadget* Gadget1 MEMBER Gadget1 STORED false)
public:
    Q_INVOKABLE explicit TListener(TComponent* AOwner) : TComponent(AOwner) {}
    Q_INVOKABLE void GadgetChange(TObject* Sender) { senders.append(Sender); }
    QList<TObject*> senders;
    // No code here assigns it after this null; the component model fills and clears it through the
    // property of the same name.
    TGadget* Gadget1 = nullptr;
};

class TestComponent : public QObject {
    Q_OBJECT
private slots:
    void ownerDestroysWhatItOwns() {
        auto* owner = new TComponent(nullptr);
        QPointer<TComponent> a = new TGadget(owner);
        QPointer<TComponent> b = new TGadget(owner);
        QCOMPARE(owner->ComponentCount(), 2);
        QCOMPARE(owner->Components(1), b.data());
        // A component deleted on its own has to leave its owner's list, or deleting the owner
        // would reach a freed object. Here b moves from index 1 to 0.
        delete a.data();
        QCOMPARE(owner->ComponentCount(), 1);
        QCOMPARE(owner->Components(0), b.data());
        delete owner;
        QVERIFY(b.isNull());
    }

    void namesAreUniqueIdentifiers() {
        TComponent owner(nullptr);
        auto* a = new TGadget(&owner);
        a->SetName("Gadget1");
        auto* b = new TGadget(&owner);
        // Caught by hand, not with QVERIFY_THROWS_EXCEPTION, because the message has to be read
        // too: it names the refused spelling, GADGET1. Letter case does not make a name different.
        try {
            b->SetName("GADGET1");
            QFAIL("a duplicate name was accepted");
        } catch (const EComponentError& e) {
            QVERIFY2(e.Message().contains("GADGET1"), qPrintable(e.Message()));
        }
        // A refused name leaves the component as it was, here still without a name.
        QCOMPARE(b->Name(), QString());
        QVERIFY_THROWS_EXCEPTION(EComponentError, b->SetName("1abc"));
        b->SetName("Gadget2");
        QCOMPARE(owner.FindComponent("gadget2"), b);
        delete a;  // frees the name
        b->SetName("Gadget1");
        QCOMPARE(b->Name(), QString("Gadget1"));
    }

    void virtualConstructionFromClassReference() {
        TComponent owner(nullptr);
        TComponentClass cls = &TGadget::staticMetaObject;
        TComponent* c = TComponent::Create(cls, &owner);
        QCOMPARE(c->ClassName(), QString("TGadget"));
        QCOMPARE(c->Owner(), &owner);
        QVERIFY(c->InheritsFrom(&TComponent::staticMetaObject));
        // A class without an owner constructor of its own cannot be created, and says so.
        QVERIFY_THROWS_EXCEPTION(EComponentError,
                                 TComponent::Create(&TStringList::staticMetaObject, &owner));
    }

    // The field is null while the gadget has no name, points to it from the moment it is called
    // Gadget1, and is null again once the gadget is deleted, so it never dangles.
    void fieldsFollowTheComponentOfTheirName() {
        TListener form(nullptr);
        auto* g = new TGadget(&form);
        QCOMPARE(form.Gadget1, nullptr);
        g->SetName("Gadget1");
        QCOMPARE(form.Gadget1, g);
        delete g;
        QCOMPARE(form.Gadget1, nullptr);
    }

    void eventPropertiesByName() {
        TListener listener(nullptr);
        TGadget gadget(nullptr);
        TPropList list;
        // The tkMethods filter leaves out Size, hence 2 and not 3.
        int count = GetPropList(gadget.metaObject(), tkMethods, list);
        QCOMPARE(count, 2);
        QCOMPARE(list[0]->Name, QByteArray("OnAction"));
        QCOMPARE(list[1]->Name, QByteArray("OnChange"));
        QVERIFY(!GetMethodProp(&gadget, list[1]).Assigned());

        // A handler is a pair of object and method name. It is set through the property entry and
        // read back by the property's name, and both ways must reach the same event.
        SetMethodProp(&gadget, list[1], TMethod{&listener, "GadgetChange"});
        TMethod m = GetMethodProp(&gadget, "OnChange");
        QCOMPARE(m.Data, &listener);
        QCOMPARE(m.Code, QByteArray("GadgetChange"));
        gadget.Fire();
        QCOMPARE(listener.senders, QList<TObject*>{&gadget});

        // A handler that the object does not have is refused.
        QVERIFY_THROWS_EXCEPTION(EPropertyError,
                                 SetMethodProp(&gadget, list[0], TMethod{&listener, "Nope"}));
        // An empty TMethod takes the handler away again.
        SetMethodProp(&gadget, list[1], TMethod{});
        QVERIFY(!gadget.OnChange().Assigned());
    }

    // Size has a declared default of 7, so 0 counts as changed. Tag has no default declared in
    // TGadget and starts as default; 3 counts as changed.
    void defaultsAreDeclaredOrEmpty() {
        TGadget g(nullptr);
        PPropInfo size = GetPropInfo(g.metaObject(), "Size");
        PPropInfo tag = GetPropInfo(g.metaObject(), "Tag");
        QVERIFY(IsDefaultPropValue(&g, size->Prop));
        QVERIFY(IsDefaultPropValue(&g, tag->Prop));
        g.SetSize(0);
        g.SetTag(3);
        QVERIFY(!IsDefaultPropValue(&g, size->Prop));
        QVERIFY(!IsDefaultPropValue(&g, tag->Prop));
    }
};

QTEST_GUILESS_MAIN(TestComponent)
#include "test_component.moc"
