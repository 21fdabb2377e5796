// Component writing and reading in the form text format, and memory streams.
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include "Classes.h"
#include "ComponentReader.h"
#include "IntegerIdents.h"
#include "Streams.h"

// Exercises a round trip between live components and their text form. Two small component classes
// stand in for a form and its controls; they log or count what the reader does to them, such as
// setting the parent and calling Loaded. The helpers written and readInto carry text through a
// memory stream in each direction. Classes and colour names have to be registered first, which
// initTestCase does once for all tests. The failure tests feed in broken text and then check,
// through the shared instance counter, that nothing created on the way is left behind.
typedef int TColor;
// As a signed int this is -16777211, the number that the class info of TGizmo has to spell out as
// its default colour.
constexpr TColor clWindow = int(0xFF000005);
constexpr TColor clBtnFace = int(0xFF00000F);

class TSampleFont : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)
    Q_CLASSINFO("default:Name", "Tahoma")
    Q_CLASSINFO("default:Height", "-11")
public:
    // Each value is a bit of its own, so a set is the sum of its elements: bold with underline is
    // 5.
    enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4 };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)
    QString Name() const { return FName; }
    void SetName(const QString& v) { FName = v; }
    int Height() const { return FHeight; }
    void SetHeight(int v) { FHeight = v; }
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles v) { FStyle = v; }
    void Assign(TPersistent* Source) override {
        auto* f = qobject_cast<TSampleFont*>(Source);
        // A source of another class is left to the inherited Assign, so the fields are touched
        // only when all three can be copied.
        if (!f) return TPersistent::Assign(Source);
        FName = f->FName, FHeight = f->FHeight, FStyle = f->FStyle;
    }

private:
    // The initial values must agree with the class info defaults above. A value equal to the
    // default is not written, so after reading it is whatever the constructor set.
    QString FName = "Tahoma";
    int FHeight = -11;
    TFontStyles FStyle;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TSampleFont::TFontStyles)

// A control-like component: it has a parent, owned objects, an event and a reference.
class TGizmo : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(qint64 Big READ Big WRITE SetBig)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(QChar Letter READ Letter WRITE SetLetter)
    Q_PROPERTY(TSampleFont* Font READ Font WRITE SetFont)
    Q_PROPERTY(TStrings* Items READ Items WRITE SetItems)
    Q_PROPERTY(TGizmo* Buddy READ Buddy WRITE SetBuddy)
    Q_PROPERTY(TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
    Q_CLASSINFO("default:Width", "120")
    Q_CLASSINFO("default:Visible", "true")
    Q_CLASSINFO("default:Color", "-16777211")  // clWindow
public:
    enum TAlign { alNone, alTop, alBottom, alClient };
    Q_ENUM(TAlign)

    Q_INVOKABLE explicit TGizmo(TComponent* AOwner) : TComponent(AOwner) {
        // Counted up here and down in the destructor, so a test that compares alive before and
        // after notices a component that was not freed.
        ++alive;
        // FItems is a member with a QObject parent. That does not lead to a double delete: members
        // are destroyed before the QObject base, and FItems takes itself off the child list as it
        // goes.
        FItems.setParent(this);
    }
    ~TGizmo() override { --alive; }
    static inline int alive = 0;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& v) {
        log.append("Caption");
        FCaption = v;
    }
    int Width() const { return FWidth; }
    void SetWidth(int v) {
        // Gives the tests a setter that refuses a value, and with an exception that is not a
        // reading error.
        if (v < 0) throw EInvalidOperation("negative width");
        FWidth = v;
    }
    qint64 Big() const { return FBig; }
    void SetBig(qint64 v) { FBig = v; }
    double Ratio() const { return FRatio; }
    void SetRatio(double v) { FRatio = v; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign v) { FAlign = v; }
    TColor Color() const { return FColor; }
    void SetColor(TColor v) { FColor = v; }
    QChar Letter() const { return FLetter; }
    void SetLetter(QChar v) { FLetter = v; }
    // The getter is const but hands out a changeable object, because sub-properties such as
    // Font.Height are set through this pointer.
    TSampleFont* Font() const { return const_cast<TSampleFont*>(&FFont); }
    // Copies the values into the gizmo's own font; the pointer is not kept, so the caller still
    // owns v.
    void SetFont(TSampleFont* v) { FFont.Assign(v); }
    TStrings* Items() const { return const_cast<TStringList*>(&FItems); }
    void SetItems(TStrings* v) { FItems.Assign(v); }
    TGizmo* Buddy() const { return FBuddy; }
    void SetBuddy(TGizmo* v) { FBuddy = v; }
    TNotifyEvent OnClick() const { return FOnClick; }
    void SetOnClick(const TNotifyEvent& e) { FOnClick = e; }

    // True even while FParent is null. The root's GetChildren therefore picks a gizmo only by
    // comparing its parent.
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override { return FParent; }
    void SetParentComponent(TComponent* Value) override {
        // Logs whether the parent was set during loading, which lets a test check both the order
        // and the state at that moment.
        log.append(IsLoading() ? "Parent(loading)" : "Parent");
        FParent = Value;
    }
    // Children are the root's components whose parent is this one.
    void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override {
        // Walks what the root owns and not what this gizmo owns: the form owns every component,
        // and nesting comes from the parent alone.
        for (int i = 0; i < Root->ComponentCount(); ++i)
            if (Root->Components(i)->GetParentComponent() == this) Proc(Root->Components(i));
    }
    void Loaded() override {
        TComponent::Loaded();
        // Tells whether reading was still going on when Loaded arrived. The tests expect the plain
        // form, meaning that csReading had been cleared by then.
        log.append(ComponentState().testFlag(csReading) ? "Loaded(reading)" : "Loaded");
    }

    QStringList log;

private:
    QString FCaption;
    int FWidth = 120;
    qint64 FBig = 0;
    double FRatio = 0;
    bool FVisible = true;
    TAlign FAlign = alNone;
    TColor FColor = clWindow;
    QChar FLetter;
    TSampleFont FFont;
    TStringList FItems;
    // Neither the buddy nor the parent is owned here. QPointer turns null when the target is
    // destroyed, so destruction in any order leaves no dangling pointer.
    QPointer<TGizmo> FBuddy;
    QPointer<TComponent> FParent;
    TNotifyEvent FOnClick;
};

// A form-like root: it writes the components it owns that have no parent or have it as parent.
class TSampleForm : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(TGizmo* Panel1 MEMBER Panel1 STORED false)
public:
    Q_INVOKABLE explicit TSampleForm(TComponent* AOwner) : TComponent(AOwner) {}
    // Needs no body: it has to exist as an invokable method of the root so that an event can be
    // written and found again by its name.
    Q_INVOKABLE void ButtonClick(TObject*) {}
    void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) override {
        for (int i = 0; i < ComponentCount(); ++i)
            if (!Components(i)->HasParent() || Components(i)->GetParentComponent() == this)
                Proc(Components(i));
    }
    void Loaded() override {
        TComponent::Loaded();
        loadedCalls++;
    }
    QString Caption;
    // Not stored, so it never appears as a property in the text. When a component called Panel1 is
    // read, this field is made to point to it.
    TGizmo* Panel1 = nullptr;
    int loadedCalls = 0;
};

// Has a method that fits the event but is not the root of what is written, which makes it the case
// where an event is left out.
class TOther : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void Elsewhere(TObject*) {}
};

namespace {
QByteArray written(TComponent* c) {
    TMemoryStream s;
    s.WriteComponent(c);
    return s.Bytes();
}

TComponent* readInto(TComponent* instance, const QByteArray& text) {
    TMemoryStream s;
    s.WriteBytes(text);
    // Writing leaves the position at the end of the stream, so without this step the reader would
    // find no text.
    s.SetPosition(0);
    // With a null instance the reader makes the root itself, and the caller has to delete it.
    return s.ReadComponent(instance);
}
}  // namespace

class TestStreaming : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The reader creates child objects from the class names in the text, and a name that was
        // not registered is an error.
        RegisterClass(&TGizmo::staticMetaObject);
        RegisterClass(&TSampleForm::staticMetaObject);
        RegisterIntegerIdents("TColor", {{clWindow, "clWindow"}, {clBtnFace, "clBtnFace"}});
    }

    void memoryStreamPositionAndSize() {
        TMemoryStream s;
        s.WriteBytes("hello");
        QCOMPARE(s.Position(), 5);
        QCOMPARE(s.Size(), 5);
        QCOMPARE(s.Seek(-2, TSeekOrigin::soEnd), 3);
        char buf[8] = {};
        // Read may return less than asked: 2 bytes are left after position 3. ReadBuffer, by
        // contrast, raises an error when it cannot fill the whole request.
        QCOMPARE(s.Read(buf, 8), 2);
        QCOMPARE(QByteArray(buf), QByteArray("lo"));
        QVERIFY_THROWS_EXCEPTION(EReadError, s.ReadBuffer(buf, 1));
        QVERIFY_THROWS_EXCEPTION(EStreamError, s.SetPosition(-1));
        s.SetPosition(7);  // writing past the end grows the stream
        s.WriteBytes("!");
        // The gap at positions 5 and 6 is filled with zeros. The explicit length of 8 keeps the
        // literal from ending at the first of them.
        QCOMPARE(s.Bytes(), QByteArray("hello\0\0!", 8));
        s.SetSize(2);
        // Cutting the size to 2 pulls the position back from 8 to the new end.
        QCOMPARE(s.Position(), 2);
        QCOMPARE(s.Bytes(), QByteArray("he"));

        QTemporaryDir dir;
        s.SaveToFile(dir.filePath("s.bin"));
        TMemoryStream t;
        t.LoadFromFile(dir.filePath("s.bin"));
        QCOMPARE(t.Bytes(), QByteArray("he"));
        QVERIFY_THROWS_EXCEPTION(EStreamError, t.LoadFromFile(dir.filePath("missing")));
    }

    void writesOnlyNonDefaultPublishedProperties() {
        TGizmo g(nullptr);
        // With every property at its default and no name, only the class is left to write.
        QCOMPARE(written(&g), QByteArray("object TGizmo\nend\n"));

        g.SetName("Gizmo1");
        g.SetTag(3);
        g.SetWidth(75);
        // 2 to the power of 40 does not fit into 32 bits, so a writer or reader that narrowed the
        // value would be caught.
        g.SetBig(Q_INT64_C(1) << 40);
        g.SetRatio(0.1);
        g.SetVisible(false);
        g.SetAlign(TGizmo::alTop);
        g.SetColor(clBtnFace);
        g.SetLetter(QChar('x'));
        g.Font()->SetHeight(-13);  // Font.Name stays at its default
        g.Font()->SetStyle(TSampleFont::fsBold | TSampleFont::fsUnderline);
        g.Items()->AddStrings({"one", "it's"});
        TOther other;
        g.SetOnClick(TNotifyEvent(&other, "Elsewhere"));  // not the root's: not written
        const QByteArray expected =
            "object Gizmo1: TGizmo\n"
            "  Tag = 3\n"
            "  Width = 75\n"
            "  Big = 1099511627776\n"
            "  Ratio = 0.1\n"
            "  Visible = False\n"
            "  Align = alTop\n"
            "  Color = clBtnFace\n"
            "  Letter = 'x'\n"
            "  Font.Height = -13\n"
            "  Font.Style = [fsBold, fsUnderline]\n"
            "  Items.Strings = (\n"
            "    'one'\n"
            "    'it''s')\n"
            "end\n";
        // The whole text is compared, which also fixes the order: the inherited Tag first, then
        // the properties as they are declared.
        QCOMPARE(written(&g), expected);

        TGizmo back(nullptr);
        back.SetCaption("kept");  // not in the stream: left alone
        // Reading into an existing instance returns that same instance, not a new one.
        QCOMPARE(readInto(&back, expected), &back);
        QCOMPARE(back.Name(), QString("Gizmo1"));
        QCOMPARE(back.Tag(), 3);
        QCOMPARE(back.Width(), 75);
        QCOMPARE(back.Big(), Q_INT64_C(1) << 40);
        QCOMPARE(back.Ratio(), 0.1);
        QCOMPARE(back.Visible(), false);
        QCOMPARE(back.Align(), TGizmo::alTop);
        QCOMPARE(back.Color(), clBtnFace);
        QCOMPARE(back.Letter(), QChar('x'));
        QCOMPARE(back.Font()->Name(), QString("Tahoma"));
        QCOMPARE(back.Font()->Height(), -13);
        QCOMPARE(back.Font()->Style(), TSampleFont::fsBold | TSampleFont::fsUnderline);
        QCOMPARE(back.Items()->ToStringList(), QStringList({"one", "it's"}));
        QCOMPARE(back.Caption(), QString("kept"));
        QVERIFY(!back.OnClick().Assigned());
        QVERIFY(!back.IsLoading());
        // The last entry is "Loaded" and not "Loaded(reading)", so the reading state ends before
        // Loaded is called.
        QCOMPARE(back.log.last(), QString("Loaded"));
    }

    void readsTheFamiliarNotations() {
        // Hex numbers, names without regard to case, a colour by number, strings joined with +.
        TGizmo g(nullptr);
        // The text starts with a UTF-8 byte order mark, mixes both kinds of line ending and has no
        // line break after the last end. $20 is 32, and #65 is the letter A, joined directly to
        // the quoted 'b'.
        readInto(&g,
                 "\xEF\xBB\xBFobject G: TGizmo\r\n  width = $20\n  ALIGN = ALCLIENT\n"
                 "  Color = 255\n  Caption = 'a' +\n    'b'#65\n  Font.Style = []\nend");
        QCOMPARE(g.Width(), 32);
        QCOMPARE(g.Align(), TGizmo::alClient);
        QCOMPARE(g.Color(), 255);
        QCOMPARE(g.Caption(), QString("abA"));
        // 255 has no registered name, so the writer falls back to the number.
        QCOMPARE(written(&g).contains("Color = 255\n"), true);
    }

    void stringsRoundTrip_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("literal");  // empty: not checked
        QTest::newRow("empty") << QString() << QByteArray();
        // Each quote inside a string is doubled and the whole is put in quotes, so the value's
        // five quotes become ten, plus the outer two.
        QTest::newRow("quotes") << QString("'it''s'") << QByteArray("'''it''''s'''");
        QTest::newRow("line breaks") << QString("a\r\nb") << QByteArray("'a'#13#10'b'");
        QTest::newRow("control only") << QString("\t\x01") << QByteArray("#9#1");
        // The length is passed because the value holds a zero character, at which the string would
        // otherwise end.
        QTest::newRow("delete and nul")
            << QString::fromUtf16(u"\x7f\0x", 3) << QByteArray("#127#0'x'");
        QTest::newRow("japanese") << QString::fromUtf8("東京都") << QByteArray("'東京都'");
        QTest::newRow("outside the BMP") << QString::fromUtf8("a😀b") << QByteArray("'a😀b'");
        // A character beyond 16 bits is written as one code, 917505 for U+E0001, and not as its
        // two surrogates. A printable one, as in the row before, stays as it is.
        QTest::newRow("non-printable outside the BMP")
            << QString::fromUcs4(U"\U000E0001", 1) << QByteArray("#917505");
        // Half a surrogate pair has no valid UTF-8 form, so it is written by its number: 55296 is
        // D800 and 56320 is DC00.
        QTest::newRow("lone surrogates")
            << QString::fromUtf16(u"\xD800x\xDC00", 3) << QByteArray("#55296'x'#56320");
        QTest::newRow("hash and plus") << QString("#1 + '") << QByteArray("'#1 + '''");
    }
    void stringsRoundTrip() {
        QFETCH(QString, value);
        QFETCH(QByteArray, literal);
        TGizmo g(nullptr);
        g.SetCaption(value);
        // The same value goes through a string list as well, twice, so the separation between list
        // entries is tested with every kind of content.
        g.Items()->AddStrings({value, value});
        const QByteArray text = written(&g);
        if (!literal.isEmpty()) QVERIFY2(text.contains("Caption = " + literal + '\n'), text);
        // Control characters must be written as numbers, leaving the line break as the only raw
        // one. The cast matters where char is signed: bytes of UTF-8 text would be negative and
        // seem to be below 0x20.
        for (char c : text) QVERIFY2(uchar(c) >= 0x20 || c == '\n', text);
        TGizmo back(nullptr);
        readInto(&back, text);
        QCOMPARE(back.Caption(), value);
        QCOMPARE(back.Items()->ToStringList(), QStringList({value, value}));
    }

    void formWithOwnedAndParentedChildren() {
        TSampleForm form(nullptr);
        form.SetName("Form1");
        form.Caption = "Form1";
        auto* panel = new TGizmo(&form);
        panel->SetName("Panel1");
        panel->SetParentComponent(&form);
        panel->SetAlign(TGizmo::alTop);
        auto* button = new TGizmo(&form);
        button->SetName("Button1");
        button->SetParentComponent(panel);
        button->SetOnClick(TNotifyEvent(&form, "ButtonClick"));
        auto* edit = new TGizmo(&form);  // after the button, which refers to it
        edit->SetName("Edit1");
        edit->SetParentComponent(panel);
        button->SetBuddy(edit);
        // A component that refers to itself: the name has to be found although the object is still
        // being read.
        panel->SetBuddy(panel);
        const QByteArray text = written(&form);
        QCOMPARE(text, QByteArray("object Form1: TSampleForm\n"
                                  "  Caption = 'Form1'\n"
                                  "  object Panel1: TGizmo\n"
                                  "    Align = alTop\n"
                                  "    Buddy = Panel1\n"
                                  "    object Button1: TGizmo\n"
                                  "      Buddy = Edit1\n"
                                  "      OnClick = ButtonClick\n"
                                  "    end\n"
                                  "    object Edit1: TGizmo\n"
                                  "    end\n"
                                  "  end\n"
                                  "end\n"));

        // Counts the three gizmos of the original form too, so the check at the end only looks at
        // what the two reads created.
        const int before = TGizmo::alive;
        TMemoryStream s;
        s.WriteBytes(text);
        s.WriteBytes(text);  // two roots, one after the other
        s.SetPosition(0);
        for (int round = 0; round < 2; ++round) {
            // Destroying the root at the end of each round takes its components along, which the
            // final count depends on.
            std::unique_ptr<TComponent> root(s.ReadComponent(nullptr));
            auto* back = qobject_cast<TSampleForm*>(root.get());
            QVERIFY(back);
            QCOMPARE(back->Name(), QString("Form1"));
            QCOMPARE(back->Caption, QString("Form1"));
            QCOMPARE(back->ComponentCount(), 3);
            auto* p = qobject_cast<TGizmo*>(back->FindComponent("Panel1"));
            auto* b = qobject_cast<TGizmo*>(back->FindComponent("Button1"));
            auto* e = qobject_cast<TGizmo*>(back->FindComponent("Edit1"));
            QVERIFY(p && b && e);
            QCOMPARE(back->Panel1, p);  // the form's field follows the component
            QCOMPARE(p->GetParentComponent(), back);
            QCOMPARE(b->GetParentComponent(), p);
            QCOMPARE(e->GetParentComponent(), p);
            // Owner and parent differ: the root owns the button although the panel is its parent.
            QCOMPARE(b->Owner(), back);
            QCOMPARE(b->Buddy(), e);  // a reference forward in the stream
            QCOMPARE(p->Buddy(), p);
            QCOMPARE(b->OnClick().Data, back);
            QCOMPARE(b->OnClick().Code, QByteArray("ButtonClick"));
            // The parent comes first, while loading; Loaded after all reading, once.
            QCOMPARE(p->log, QStringList({"Parent(loading)", "Loaded"}));
            QCOMPARE(back->loadedCalls, 1);
            QVERIFY(!back->IsLoading() && !b->IsLoading());
        }
        // Each read stops after its own root, which is how the second round finds its object, and
        // after both nothing is left over.
        QCOMPARE(s.Position(), s.Size());
        QCOMPARE(TGizmo::alive, before);
    }

    void theStreamsClassIsNotCheckedForAnInstance() {
        TSampleForm form(nullptr);
        // TSomeAncestor is not registered. The read succeeds because the instance already exists
        // and no class has to be looked up for it.
        readInto(&form, "object Other: TSomeAncestor\n  Caption = 'x'\nend\n");
        QCOMPARE(form.Name(), QString("Other"));
        QCOMPARE(form.Caption, QString("x"));
    }

    void malformedStreams_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");  // a fragment the message must hold

        const QByteArray good = "object F: TSampleForm\n  object P: TGizmo\n  end\n";
        QTest::newRow("empty") << QByteArray() << "line 1: 'object' expected";
        QTest::newRow("not an object")
            << QByteArray("obj F: T\nend") << "line 1: 'object' expected";
        QTest::newRow("bad character")
            << QByteArray(good + "  ? = 1\nend") << "line 4: invalid character '?'";
        QTest::newRow("binary") << QByteArray("object F: TSampleForm\n\x01")
                                << "line 2: invalid character";
        QTest::newRow("missing end") << good << "line 4: 'end' expected";
        QTest::newRow("truncated in a child")
            << QByteArray(good + "  object Q: TGizmo\n    Width = 3\n") << "line 6: 'end' expected";
        QTest::newRow("truncated after =") << QByteArray(good + "  object Q: TGizmo\n    Width =")
                                           << "line 5: a property value expected";
        QTest::newRow("missing =")
            << QByteArray("object F: TSampleForm\n  Caption 'x'\nend") << "line 2: '=' expected";
        QTest::newRow("unterminated string")
            << QByteArray("object F: TSampleForm\n  Caption = 'abc\nend")
            << "line 2: unterminated string";
        QTest::newRow("dangling +") << QByteArray("object F: TSampleForm\n  Caption = 'a' +\nend")
                                    << "line 3: a string expected";
        // The byte C3 starts a two-byte sequence, but "(" cannot continue one.
        QTest::newRow("bad UTF-8") << QByteArray("object F: TSampleForm\n  Caption = '\xC3('\nend")
                                   << "line 2: a string is not valid UTF-8";
        // 1114112 is 0x110000, one more than the highest Unicode code point.
        QTest::newRow("bad character code")
            << QByteArray("object F: TSampleForm\n  Caption = #1114112\nend")
            << "line 2: invalid character code";
        QTest::newRow("huge number")
            << QByteArray("object F: TSampleForm\n  Tag = 99999999999999999999\nend")
            << "line 2: the number 99999999999999999999 is out of range";
        // 4294967296 is 2 to the power of 32. It fits the reader's wider number, but cut down to
        // an int it would become 0, so it has to be refused.
        QTest::newRow("too long for int")
            << QByteArray(good + "  object Q: TGizmo\n    Width = 4294967296\n  end\nend")
            << "line 5: invalid value for the property Width";
        QTest::newRow("unknown property")
            << QByteArray(good + "  object Q: TGizmo\n    Colour = 1\n  end\nend")
            << "line 5: the class TGizmo has no property Colour";
        QTest::newRow("unknown sub-property")
            << QByteArray(good + "  object Q: TGizmo\n    Font.Size = 1\n  end\nend")
            << "line 5: the class TSampleFont has no property Font.Size";
        QTest::newRow("not an object property")
            << QByteArray(good + "  object Q: TGizmo\n    Width.X = 1\n  end\nend")
            << "line 5: the property Width holds no object";
        QTest::newRow("unknown class") << QByteArray(good + "  object Q: TNothing\n  end\nend")
                                       << "line 4: the class TNothing is not registered";
        QTest::newRow("string for integer")
            << QByteArray(good + "  object Q: TGizmo\n    Width = '3'\n  end\nend")
            << "line 5: invalid value for the property Width";
        QTest::newRow("unknown enum")
            << QByteArray(good + "  object Q: TGizmo\n    Align = alLeft\n  end\nend")
            << "line 5: invalid value for the property Align";
        // TAlign runs from 0 to 3, so a number is accepted only if some element has it.
        QTest::newRow("enum number of no element")
            << QByteArray(good + "  object Q: TGizmo\n    Align = 7\n  end\nend")
            << "line 5: invalid value for the property Align";
        QTest::newRow("unknown colour")
            << QByteArray(good + "  object Q: TGizmo\n    Color = clPurple\n  end\nend")
            << "line 5: invalid value for the property Color";
        QTest::newRow("unknown set element")
            << QByteArray(good +
                          "  object Q: TGizmo\n    Font.Style = [fsBold, fsWide]\n  end\nend")
            << "line 5: fsWide is not an element";
        QTest::newRow("unclosed set")
            << QByteArray(good + "  object Q: TGizmo\n    Font.Style = [fsBold\n  end\nend")
            << "line 6: ',' expected";
        QTest::newRow("number in a string list")
            << QByteArray(good + "  object Q: TGizmo\n    Items.Strings = ('a' 1)\n  end\nend")
            << "line 5: invalid value for the property Items.Strings";
        QTest::newRow("unclosed string list")
            << QByteArray(good + "  object Q: TGizmo\n    Items.Strings = ('a'\n  end\nend")
            << "line 7: a property value expected";
        QTest::newRow("unknown method")
            << QByteArray(good + "  object Q: TGizmo\n    OnClick = Missing\n  end\nend")
            << "line 5: the method Missing of the property OnClick was not found in TSampleForm";
        // References may point forward, so a missing name is certain only once the objects are
        // read. The message still has to give the line of the property.
        QTest::newRow("unresolved reference")
            << QByteArray(good + "  object Q: TGizmo\n    Buddy = Nobody\n  end\nend")
            << "line 5: the component Nobody named by the property Buddy was not found";
        // F is the root itself: the name is found, but a TSampleForm cannot be the TGizmo that
        // Buddy holds.
        QTest::newRow("reference of the wrong class")
            << QByteArray(good + "  object Q: TGizmo\n    Buddy = F\n  end\nend")
            << "line 5: invalid value for the property Buddy";
        QTest::newRow("property after a child") << QByteArray(good + "  Caption = 'x'\nend")
                                                << "line 4: 'end' expected but Caption found";
        QTest::newRow("inherited") << QByteArray(good + "  inherited Q: TGizmo\n  end\nend")
                                   << "line 4: inherited and inline objects are not supported";
        QTest::newRow("long name")
            << QByteArray(good + "  object " + QByteArray(300, 'A') + ": TGizmo\n  end\nend")
            << "line 4: a name is longer than 255 characters";
        QByteArray deep = "object F: TSampleForm\n";
        for (int i = 0; i < 200; ++i) deep += "object G" + QByteArray::number(i) + ": TGizmo\n";
        QTest::newRow("nested too deep")
            << deep << "line 65: objects are nested deeper than 64 levels";
        // Reading named components costs n*n/2 name checks, so a stream's size is bounded.
        QByteArray many = "object F: TSampleForm\n";
        for (int i = 0; i < 4096; ++i)
            many += "object G" + QByteArray::number(i) + ": TGizmo\nend\n";
        QTest::newRow("too many objects")
            << QByteArray(many + "end") << "line 8192: the stream holds more than 4096 objects";
        QByteArray busy = "object F: TSampleForm\n";
        for (int i = 0; i < 16385; ++i) busy += "  Tag = 1\n";
        QTest::newRow("too many properties")
            << QByteArray(busy + "end")
            << "line 16386: the stream holds more than 16384 properties";
    }
    void malformedStreams() {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        const int before = TGizmo::alive;
        TSampleForm form(nullptr);
        try {
            readInto(&form, text);
            QFAIL("the stream was read");
        } catch (const EReadError& e) {
            QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
        }
        // The instance belongs to the caller and survives the failed read, but the children added
        // to it must be gone and the loading state ended, without a call to Loaded.
        QCOMPARE(form.ComponentCount(), 0);
        QVERIFY(!form.IsLoading());
        QCOMPARE(form.Panel1, nullptr);
        QCOMPARE(form.loadedCalls, 0);
        // With no instance the root made for the read goes too.
        QVERIFY_THROWS_EXCEPTION(EReadError, readInto(nullptr, text));
        // Covers both reads: the one into the form and the one that had to make its own root.
        QCOMPARE(TGizmo::alive, before);
    }

    // Here the text is well formed and it is the component that objects, to a name already taken
    // or to a negative width.
    void componentErrorsPropagateAndLeaveNothing_data() {
        QTest::addColumn<QByteArray>("text");
        const QByteArray head = "object F: TSampleForm\n  object Panel1: TGizmo\n  end\n";
        QTest::newRow("name clash") << QByteArray(head + "  object Taken: TGizmo\n  end\nend");
        QTest::newRow("setter refuses")
            << QByteArray(head + "  object Q: TGizmo\n    Width = -5\n  end\nend");
    }
    void componentErrorsPropagateAndLeaveNothing() {
        QFETCH(QByteArray, text);
        TSampleForm form(nullptr);
        // Present before the read, so the cleanup has to tell it from the components the stream
        // added and leave it alone.
        auto* taken = new TGizmo(&form);
        taken->SetName("Taken");
        const int before = TGizmo::alive;
        // Expects the common base class, since the setter's EInvalidOperation need not arrive as a
        // reading error.
        QVERIFY_THROWS_EXCEPTION(Exception, readInto(&form, text));
        QCOMPARE(TGizmo::alive, before);
        QCOMPARE(form.ComponentCount(), 1);
        // Panel1 was read completely before the error, so the field has to be set back to null or
        // it would point to a deleted component.
        QCOMPARE(form.Panel1, nullptr);
    }

    void layoutFromAFile() {
        QTemporaryDir dir;
        QFile f(dir.filePath("Unit1.layout"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(
            "object Form1: TSampleForm\n  Caption = 'Layout'\n  object Panel1: TGizmo\n  "
            "end\nend\n");
        // Closing writes out what is still buffered; the layout is then opened again by name.
        f.close();
        TSampleForm form(nullptr);
        InitInheritedComponent(&form, f.fileName());
        QCOMPARE(form.Caption, QString("Layout"));
        QVERIFY(form.Panel1);
        // A layout that is not there has an error of its own, unlike the EStreamError that
        // LoadFromFile raises for a missing file.
        QVERIFY_THROWS_EXCEPTION(EResNotFound,
                                 InitInheritedComponent(&form, ":/layouts/None.layout"));
    }
};

// A core application without a GUI is enough, since no widgets are created here.
QTEST_GUILESS_MAIN(TestStreaming)
#include "test_streaming.moc"
