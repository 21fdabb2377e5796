// Fuzz target for the component reader: arbitrary bytes are read as a component stream, once as
// roots of their own class (ReadComponent(nullptr)) and once into an existing form. Any input
// may be refused with the layer's exception; nothing may crash, hang, leak or leave a component
// half read. What is read successfully must be written and read back to the same text.
//
// Built with libFuzzer by tools/fuzz; replay_main.cpp replays the corpus in the normal build.

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QRect>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "Classes.h"
#include "IntegerIdents.h"
#include "Streams.h"
#include "classes/detail/FormText_p.h"

namespace {

[[noreturn]] void fault(const char* what, const QByteArray& detail = QByteArray()) {
    constexpr qsizetype shown = 4000;
    std::fprintf(stderr, "fuzz_component_reader: %s\n%s%s\n", what, detail.left(shown).constData(),
                 detail.size() > shown ? "\n..." : "");
    std::abort();
}

typedef int TFuzzColor;
constexpr TFuzzColor clFuzzRed = 0xFF;
constexpr TFuzzColor clFuzzWindow = int(0xFF000005);

int aliveComponents = 0;

// FUZZ_VERBOSE=1 tells what became of each read (for looking after the corpus).
void note(const char* what, const QString& detail) {
    static const bool verbose = qEnvironmentVariableIntValue("FUZZ_VERBOSE") != 0;
    if (verbose) std::fprintf(stderr, "  %s: %s\n", what, qPrintable(detail));
}

}  // namespace

// An owned object with properties of its own (Font.Name, Font.Style).
class TFuzzFont : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(TFuzzStyles Style READ Style WRITE SetStyle)
    Q_CLASSINFO("default:Name", "Tahoma")
    Q_CLASSINFO("default:Size", "8")
public:
    enum TFuzzStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
    Q_DECLARE_FLAGS(TFuzzStyles, TFuzzStyle)
    Q_FLAG(TFuzzStyles)

    Q_INVOKABLE TFuzzFont() = default;
    QString Name() const { return FName; }
    void SetName(const QString& v) { FName = v; }
    int Size() const { return FSize; }
    void SetSize(int v) { FSize = v; }
    TFuzzStyles Style() const { return FStyle; }
    void SetStyle(TFuzzStyles v) { FStyle = v; }
    void Assign(TPersistent* Source) override {
        auto* f = qobject_cast<TFuzzFont*>(Source);
        if (!f) return TPersistent::Assign(Source);
        FName = f->FName, FSize = f->FSize, FStyle = f->FStyle;
    }

private:
    QString FName = QStringLiteral("Tahoma");
    int FSize = 8;
    TFuzzStyles FStyle;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TFuzzFont::TFuzzStyles)

// A control-like component: a parent, owned objects, an event, references, a setter that refuses
// values and a Loaded that may fail.
class TFuzzControl : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(uint Count READ Count WRITE SetCount)
    Q_PROPERTY(short Small READ Small WRITE SetSmall)
    Q_PROPERTY(uchar Byte READ Byte WRITE SetByte)
    Q_PROPERTY(ushort Port READ Port WRITE SetPort)
    Q_PROPERTY(qint8 Offset READ Offset WRITE SetOffset)
    Q_PROPERTY(int Handle READ Handle)
    Q_PROPERTY(QRect BoundsRect READ BoundsRect WRITE SetBoundsRect)
    Q_PROPERTY(qint64 Big READ Big WRITE SetBig)
    Q_PROPERTY(quint64 Huge READ Huge WRITE SetHuge)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool FailLoaded READ FailLoaded WRITE SetFailLoaded)
    Q_PROPERTY(TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(TOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(TFuzzColor Color READ Color WRITE SetColor)
    Q_PROPERTY(QChar Letter READ Letter WRITE SetLetter)
    Q_PROPERTY(TFuzzFont* Font READ Font WRITE SetFont)
    Q_PROPERTY(TStrings* Lines READ Lines WRITE SetLines)
    Q_PROPERTY(TFuzzControl* Buddy READ Buddy WRITE SetBuddy)
    Q_PROPERTY(TComponent* Link READ Link WRITE SetLink)
    Q_PROPERTY(TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
    Q_CLASSINFO("default:Width", "64")
    Q_CLASSINFO("default:Visible", "true")
    Q_CLASSINFO("default:Align", "alNone")
    Q_CLASSINFO("default:Color", "-16777211")  // clFuzzWindow
public:
    enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
    Q_ENUM(TAlign)
    enum TOption { goEditing = 1, goTabs = 2, goRowSelect = 4, goThumbTracking = 0x40 };
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)

    Q_INVOKABLE explicit TFuzzControl(TComponent* AOwner) : TComponent(AOwner) {
        ++aliveComponents;
    }
    ~TFuzzControl() override { --aliveComponents; }

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& v) { FCaption = v; }
    int Width() const { return FWidth; }
    void SetWidth(int v) {
        if (v < 0) throw EInvalidOperation(QStringLiteral("A width cannot be negative."));
        FWidth = v;
    }
    uint Count() const { return FCount; }
    void SetCount(uint v) { FCount = v; }
    short Small() const { return FSmall; }
    void SetSmall(short v) { FSmall = v; }
    uchar Byte() const { return FByte; }
    void SetByte(uchar v) { FByte = v; }
    ushort Port() const { return FPort; }
    void SetPort(ushort v) { FPort = v; }
    qint8 Offset() const { return FOffset; }
    void SetOffset(qint8 v) { FOffset = v; }
    int Handle() const { return 42; }  // read only
    // A type the form text has no notation for.
    QRect BoundsRect() const { return FBoundsRect; }
    void SetBoundsRect(const QRect& v) { FBoundsRect = v; }
    qint64 Big() const { return FBig; }
    void SetBig(qint64 v) { FBig = v; }
    quint64 Huge() const { return FHuge; }
    void SetHuge(quint64 v) { FHuge = v; }
    double Ratio() const { return FRatio; }
    void SetRatio(double v) { FRatio = v; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    bool FailLoaded() const { return FFailLoaded; }
    void SetFailLoaded(bool v) { FFailLoaded = v; }
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign v) { FAlign = v; }
    TOptions Options() const { return FOptions; }
    void SetOptions(TOptions v) { FOptions = v; }
    TFuzzColor Color() const { return FColor; }
    void SetColor(TFuzzColor v) { FColor = v; }
    QChar Letter() const { return FLetter; }
    void SetLetter(QChar v) { FLetter = v; }
    TFuzzFont* Font() const { return FFont.get(); }
    void SetFont(TFuzzFont* v) { FFont->Assign(v); }
    TStrings* Lines() const { return FLines.get(); }
    void SetLines(TStrings* v) { FLines->Assign(v); }
    TFuzzControl* Buddy() const { return FBuddy; }
    void SetBuddy(TFuzzControl* v) { FBuddy = v; }
    TComponent* Link() const { return FLink; }
    void SetLink(TComponent* v) { FLink = v; }
    TNotifyEvent OnClick() const { return FOnClick; }
    void SetOnClick(const TNotifyEvent& e) { FOnClick = e; }

    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override { return FParent; }
    void SetParentComponent(TComponent* Value) override {
        if (auto* old = qobject_cast<TFuzzControl*>(FParent.data())) old->FControls.removeAll(this);
        FParent = Value;
        if (auto* parent = qobject_cast<TFuzzControl*>(Value)) parent->FControls.append(this);
    }
    // The controls whose parent this is, as a control's children are written. Under a root of
    // the layer's own (a TForm), which writes every component that is not one of its controls,
    // these are written there instead.
    void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override {
        if (!qobject_cast<TFuzzControl*>(Root)) return;
        for (TFuzzControl* c : std::as_const(FControls))
            if (c && c->Owner() == Root) Proc(c);
    }
    void Loaded() override {
        TComponent::Loaded();
        if (FFailLoaded) throw EInvalidOperation(QStringLiteral("The control refuses to load."));
    }

private:
    QString FCaption;
    int FWidth = 64;
    uint FCount = 0;
    short FSmall = 0;
    uchar FByte = 0;
    ushort FPort = 0;
    qint8 FOffset = 0;
    QRect FBoundsRect;
    qint64 FBig = 0;
    quint64 FHuge = 0;
    double FRatio = 0;
    bool FVisible = true;
    bool FFailLoaded = false;
    TAlign FAlign = alNone;
    TOptions FOptions;
    TFuzzColor FColor = clFuzzWindow;
    QChar FLetter;
    std::unique_ptr<TFuzzFont> FFont = std::make_unique<TFuzzFont>();
    std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
    QPointer<TFuzzControl> FBuddy;
    QPointer<TComponent> FLink;
    QPointer<TComponent> FParent;
    QList<QPointer<TFuzzControl>> FControls;
    TNotifyEvent FOnClick;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TFuzzControl::TOptions)

// A component without a parent (a data set, a data source): read inside a control it still
// belongs to the root.
class TFuzzData : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(TFuzzControl* Control READ Control WRITE SetControl)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
public:
    Q_INVOKABLE explicit TFuzzData(TComponent* AOwner) : TComponent(AOwner) { ++aliveComponents; }
    ~TFuzzData() override { --aliveComponents; }
    QString Text() const { return FText; }
    void SetText(const QString& v) { FText = v; }
    QStringList Items() const { return FItems; }
    void SetItems(const QStringList& v) { FItems = v; }
    TFuzzControl* Control() const { return FControl; }
    void SetControl(TFuzzControl* v) { FControl = v; }
    TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& e) { FOnChange = e; }

private:
    QString FText;
    QStringList FItems;
    QPointer<TFuzzControl> FControl;
    TNotifyEvent FOnChange;
};

// A form-like root (a control, as a form is): handlers for the events and fields that follow
// components by name. As the root it writes what it owns that has no parent or has it as parent.
class TFuzzForm : public TFuzzControl {
    Q_OBJECT
    Q_PROPERTY(TFuzzControl* Panel1 MEMBER Panel1 STORED false)
    Q_PROPERTY(TFuzzControl* Button1 MEMBER Button1 STORED false)
    Q_PROPERTY(TFuzzData* Data1 MEMBER Data1 STORED false)
public:
    Q_INVOKABLE explicit TFuzzForm(TComponent* AOwner) : TFuzzControl(AOwner) {}
    Q_INVOKABLE void ButtonClick(TObject*) {}
    Q_INVOKABLE void DataChange(TObject*) {}
    Q_INVOKABLE void Unrelated(int) {}

    void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override {
        if (Root != this) return TFuzzControl::GetChildren(Proc, Root);
        for (int i = 0; i < ComponentCount(); ++i)
            if (!Components(i)->HasParent() || Components(i)->GetParentComponent() == this)
                Proc(Components(i));
    }

    TFuzzControl* Panel1 = nullptr;
    TFuzzControl* Button1 = nullptr;
    TFuzzData* Data1 = nullptr;
};

// Registered, but without a constructor taking an owner: creating it is refused.
class TFuzzNoConstructor : public TComponent {
    Q_OBJECT
public:
    explicit TFuzzNoConstructor(TComponent* AOwner) : TComponent(AOwner) {}
};

namespace {

// Once per process: an application, as the program has (the layer's own registered classes,
// TForm and TPanel among them, are read too), and an empty alias file, so that no database
// component a stream names can open any file.
void setUp() {
    static QTemporaryDir dir;
    const QString aliases = dir.filePath(QStringLiteral("aliases.ini"));
    QFile file(aliases);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly)) fault("cannot make the alias file");
    file.close();
    qputenv("DATABASE_ALIASES", QFile::encodeName(aliases));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    static int argc = 1;
    static char name[] = "fuzz_component_reader";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // kept to the end, as the program's is

    RegisterClass(&TFuzzControl::staticMetaObject);
    RegisterClass(&TFuzzData::staticMetaObject);
    RegisterClass(&TFuzzForm::staticMetaObject);
    RegisterClass(&TFuzzNoConstructor::staticMetaObject);
    RegisterClass(&TFuzzFont::staticMetaObject);  // not a component: refused as a block's class
    RegisterIntegerIdents("TFuzzColor", {{clFuzzRed, "clFuzzRed"}, {clFuzzWindow, "clFuzzWindow"}});
}

QByteArray written(TComponent* c) {
    TMemoryStream s;
    s.WriteComponent(c);
    return s.Bytes();
}

// Nothing read stays marked as being read or loaded, and every enumeration holds one of its
// values (another is undefined behaviour, in the program as in its setters).
void checkSettled(TComponent* c) {
    if (c->ComponentState() & (csLoading | csReading | csWriting))
        fault("a component stays loading");
    const QMetaObject* mo = c->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty prop = mo->property(i);
        if (prop.isEnumType() && !prop.isFlagType() &&
            !prop.enumerator().valueToKey(prop.read(c).toInt()))
            fault("an enumeration property holds no value of its type", prop.name());
    }
    for (int i = 0; i < c->ComponentCount(); ++i) checkSettled(c->Components(i));
}

// A form's fields point at its own components of that name, or at nothing.
void checkFields(TFuzzForm* form) {
    const auto check = [form](TComponent* field, const char* name) {
        if (field && (field->Owner() != form || form->FindComponent(name) != field))
            fault("a form field points at a component that is not its own");
    };
    check(form->Panel1, "Panel1");
    check(form->Button1, "Button1");
    check(form->Data1, "Data1");
}

// A form as the program has one: owned by the application, beside a data module whose
// components the form's properties may name (Module1.Table1).
struct World {
    std::unique_ptr<TComponent> application = std::make_unique<TComponent>(nullptr);
    TFuzzForm* form = new TFuzzForm(application.get());

    explicit World(const QString& formName) {
        auto* module = new TFuzzData(application.get());
        module->SetName(QStringLiteral("Module1"));
        (new TFuzzData(module))->SetName(QStringLiteral("Table1"));
        form->SetName(formName);
    }
};

// The object blocks of a written text (a string never holds a line break).
int objectBlocks(const QByteArray& text) {
    int n = 0;
    for (const QByteArray& line : text.split('\n'))
        if (line.trimmed().startsWith("object ")) ++n;
    return n;
}

// What was read, written, to be read back once it is gone (a database's name is its session's
// once); nothing when not every component is written.
std::optional<QByteArray> writtenToReadBack(TComponent* root) {
    QByteArray first;
    try {
        first = written(root);
    } catch (const Exception& e) {
        fault("a component that was read cannot be written", e.what());
    }
    // A component read inside one that does not write children (a control inside a data set)
    // is not written, as with any owner: what named it cannot be read back then.
    if (objectBlocks(first) != root->ComponentCount() + 1) {
        note("not every component is written", QString::number(root->ComponentCount()));
        return std::nullopt;
    }
    return first;
}

// The text written reads back (into a new root, or into the form of a new world) and writes the
// same text again.
void checkReadBack(const QByteArray& first, bool intoWorld) {
    TMemoryStream s;
    s.WriteBytes(first);
    s.SetPosition(0);
    std::unique_ptr<World> world(intoWorld ? new World(QString()) : nullptr);
    std::unique_ptr<TComponent> back;
    TComponent* target = nullptr;
    try {
        if (world)
            target = s.ReadComponent(world->form);
        else
            back.reset(target = s.ReadComponent(nullptr));
    } catch (const Exception& e) {
        fault("written text does not read back", first + "\n" + e.what());
    }
    if (s.Position() != s.Size()) fault("written text is not read to its end", first);
    const QByteArray second = written(target);
    if (second != first) fault("text read back is written differently", first + "\n---\n" + second);
}

void readRoots(const QByteArray& bytes) {
    TMemoryStream s;
    s.WriteBytes(bytes);
    s.SetPosition(0);
    // A stream may hold several roots one after the other.
    for (int round = 0; round < 3 && s.Position() < s.Size(); ++round) {
        const qint64 start = s.Position();
        std::unique_ptr<TComponent> root;
        try {
            root.reset(s.ReadComponent(nullptr));
        } catch (const Exception& e) {
            note("root refused", e.Message());
            if (aliveComponents != 0) fault("a failed read leaves components behind");
            return;
        }
        if (!root || root->Owner()) fault("a root was read with an owner");
        note("root read", root->ClassName());
        if (s.Position() <= start) fault("a root was read without moving the position");
        checkSettled(root.get());
        if (auto* form = qobject_cast<TFuzzForm*>(root.get())) checkFields(form);
        const std::optional<QByteArray> text = writtenToReadBack(root.get());
        root.reset();
        if (text) checkReadBack(*text, false);
    }
}

void readIntoForm(const QByteArray& bytes) {
    std::optional<World> world(std::in_place, QStringLiteral("Form1"));
    TFuzzForm& form = *world->form;
    form.SetCaption(QStringLiteral("before"));
    auto* existing = new TFuzzControl(&form);
    existing->SetName(QStringLiteral("Existing"));
    existing->SetParentComponent(&form);
    const QPointer<TFuzzControl> keep(existing);

    TMemoryStream s;
    s.WriteBytes(bytes);
    s.SetPosition(0);
    bool read = false;
    try {
        if (s.ReadComponent(&form) != &form) fault("a read into an instance returned another root");
        read = true;
        note("read into the form", QString::number(form.ComponentCount()) + " components");
    } catch (const Exception& e) {
        note("refused by the form", e.Message());
    }
    if (!keep || keep->Owner() != &form) fault("a read destroyed a component it did not make");
    checkSettled(&form);
    checkFields(&form);
    if (!read && form.ComponentCount() != 1) fault("a failed read leaves components behind");
    // With the component it had, the form may hold one more than a stream can.
    if (!read || form.ComponentCount() >= detail::MaxFormObjects) return;
    const std::optional<QByteArray> text = writtenToReadBack(&form);
    world.reset();
    if (text) checkReadBack(*text, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const bool ready = (setUp(), true);
    Q_UNUSED(ready);
    const QByteArray bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    readRoots(bytes);
    readIntoForm(bytes);
    if (aliveComponents != 0) fault("components outlive their owner");
    if (TMemoryStream::InstanceCount() != 0) fault("memory streams outlive their use");
    return 0;
}

#include "fuzz_component_reader.moc"
