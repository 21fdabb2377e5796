/*
 * Implements ownership, naming and destruction notices for components, plus a registry that finds
 * component classes by name. An owner keeps its components in a list and each of them points back
 * to it, so both sides change together through Insert and Remove. Naming, insertion and removal
 * also pass through UpdateFieldReference, which keeps a matching pointer property of the owner in
 * step. Destruction first tells the components linked by FreeNotification, then destroys what is
 * owned, and leaves the owner last.
 */
#include "Component.h"

#include <QHash>
#include <QMetaProperty>
#include <QRegularExpression>

#include "LayerText.h"

// ---- TObject / TPersistent ----------------------------------------------------------------

TObject::TObject() = default;
TObject::~TObject() = default;

QString TObject::ClassName() const { return QString::fromLatin1(metaObject()->className()); }

bool TObject::InheritsFrom(const QMetaObject* ClassRef) const {
    return ClassRef && metaObject()->inherits(ClassRef);
}

TPersistent::TPersistent() = default;

void TPersistent::Assign(TPersistent* Source) {
    if (!Source) throw EConvertError(LAYER_TEXT("Cannot assign nil to a %1.").arg(ClassName()));
    // The source does the copying: it is asked to write itself into this object. A class can
    // therefore override Assign to take from others, or AssignTo to give to others, and a pair
    // that neither side handles ends in the base AssignTo, which throws.
    Source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* Dest) {
    throw EConvertError(LAYER_TEXT("Cannot assign a %1 to a %2.")
                            .arg(ClassName(), Dest ? Dest->ClassName() : QStringLiteral("nil")));
}

// ---- TComponent ------------------------------------------------------------------------------

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    // The flag goes up first because UpdateFieldReference returns early once it is set, so no
    // field property of a half-destroyed owner is read or written below.
    Destroying();
    // Tell everyone who asked; they drop their references to us.
    while (!FFreeNotifies.isEmpty()) {
        // Both list entries are gone before the callback runs, so the loop always shrinks and
        // neither side keeps a pointer to the other, even if the callback changes the lists.
        TComponent* other = FFreeNotifies.takeLast();
        other->FFreeNotifies.removeAll(this);
        other->Notification(this, TOperation::opRemove);
    }
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(this);
}

TComponent* TComponent::Create(TComponentClass ComponentClass, TComponent* AOwner) {
    if (!ComponentClass) throw EComponentError(LAYER_TEXT("No component class was given."));
    // Finds an invokable constructor that takes a TComponent*; the result is null when the class
    // has none.
    QObject* obj = ComponentClass->newInstance(Q_ARG(TComponent*, AOwner));
    auto* component = qobject_cast<TComponent*>(obj);
    if (!component) {
        delete obj;
        throw EComponentError(LAYER_TEXT("Class %1 cannot be created: it has no constructor "
                                         "taking an owner.")
                                  .arg(QString::fromLatin1(ComponentClass->className())));
    }
    return component;
}

TComponent* TComponent::Components(int Index) const {
    if (Index < 0 || Index >= FComponents.size())
        throw EListError(LAYER_TEXT("List index out of bounds (%1).").arg(Index));
    return FComponents.at(Index);
}

int TComponent::ComponentIndex() const {
    return FOwner ? int(FOwner->FComponents.indexOf(this)) : -1;
}

TComponent* TComponent::FindComponent(const QString& AName) const {
    // Unnamed components hold an empty name, so without this test an empty search would return the
    // first of them.
    if (AName.isEmpty()) return nullptr;
    for (TComponent* c : FComponents)
        if (c->FName.compare(AName, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
    // Checked before the list changes, so a duplicate name throws with both components untouched.
    if (!AComponent->FName.isEmpty()) ValidateRename(AComponent, QString(), AComponent->FName);
    Insert(AComponent);
    // What a designing owner owns is designed with it (already while it is constructed).
    if (IsDesigning()) AComponent->SetDesigning(true);
    UpdateFieldReference(AComponent, true);
    Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    // Sent while the component is still listed and still has its owner, so an override can look at
    // both.
    Notification(AComponent, TOperation::opRemove);
    UpdateFieldReference(AComponent, false);
    Remove(AComponent);
}

void TComponent::Insert(TComponent* AComponent) {
    FComponents.append(AComponent);
    AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
    FComponents.removeAll(AComponent);
    AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
    while (!FComponents.isEmpty()) {
        TComponent* c = FComponents.last();
        // Detached before deletion, so the child's destructor finds no owner and does not call
        // RemoveComponent. Taking the last entry afresh on each pass destroys newer components
        // first and copes with a child that destroys its siblings.
        Remove(c);
        UpdateFieldReference(c, false);
        delete c;
    }
}

void TComponent::Destroying() { FComponentState |= csDestroying; }

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == TOperation::opRemove) FFreeNotifies.removeAll(AComponent);
}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this) return;
    if (!FFreeNotifies.contains(AComponent)) FFreeNotifies.append(AComponent);
    // The link is kept on both sides, so whichever component dies first can tell the other and
    // erase itself there. The contains tests keep repeated calls from adding a second entry.
    if (!AComponent->FFreeNotifies.contains(this)) AComponent->FFreeNotifies.append(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    if (!AComponent) return;
    FFreeNotifies.removeAll(AComponent);
    AComponent->FFreeNotifies.removeAll(this);
}

bool IsValidIdent(const QString& Ident) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(Ident).hasMatch();
}

bool ClassHasParent(TComponentClass AClass) {
    const int index = AClass ? AClass->indexOfClassInfo("HasParent") : -1;
    return index >= 0 && qstrcmp(AClass->classInfo(index).value(), "true") == 0;
}

void TComponent::ValidateRename(TComponent* AComponent, const QString& CurName,
                                const QString& NewName) {
    if (!AComponent || NewName.isEmpty()) return;
    // A change of case only, such as edit1 to Edit1, cannot clash with a sibling.
    if (CurName.compare(NewName, Qt::CaseInsensitive) == 0) return;
    TComponent* existing = FindComponent(NewName);
    if (existing && existing != AComponent)
        throw EComponentError(LAYER_TEXT("A component named %1 already exists.").arg(NewName));
}

void TComponent::SetName(const QString& NewName) {
    if (FName == NewName) return;
    if (!NewName.isEmpty() && !IsValidIdent(NewName))
        throw EComponentError(LAYER_TEXT("\"%1\" is not a valid component name.").arg(NewName));
    if (FOwner)
        FOwner->ValidateRename(this, FName, NewName);
    else
        ValidateRename(nullptr, FName, NewName);
    // Fields are matched by name, so the old one is cleared before the name changes and the new
    // one set after it. Renaming Button1 to OkButton empties the property Button1 and fills
    // OkButton, where the owner declares them.
    if (FOwner) FOwner->UpdateFieldReference(this, false);
    ChangeName(NewName);
    if (FOwner) FOwner->UpdateFieldReference(this, true);
}

void TComponent::ChangeName(const QString& NewName) {
    FName = NewName;
    setObjectName(NewName);
}

void TComponent::SetDesigning(bool Value) {
    if (Value)
        FComponentState |= csDesigning;
    else
        FComponentState &= ~TComponentState(csDesigning);
    for (TComponent* c : FComponents) c->SetDesigning(Value);
}

void TComponent::GetChildren(const std::function<void(TComponent*)>&, TComponent*) {}

void TComponent::SetParentComponent(TComponent*) {}

void TComponent::Loaded() { FComponentState &= ~TComponentState(csLoading); }

void TComponent::UpdateFieldReference(TComponent* AComponent, bool Set) {
    if (!AComponent || AComponent->FName.isEmpty() || IsDestroying()) return;
    const QMetaObject* mo = metaObject();
    int index = mo->indexOfProperty(AComponent->FName.toLatin1().constData());
    if (index < 0) return;
    QMetaProperty prop = mo->property(index);
    // STORED false together with a writer marks a property as a field; a stored property that
    // happens to share the component's name is left alone.
    if (prop.isStored() || !prop.isWritable()) return;
    const QMetaObject* fieldClass = prop.metaType().metaObject();
    if (!fieldClass || !(prop.metaType().flags() & QMetaType::PointerToQObject)) return;
    if (Set) {
        if (!AComponent->metaObject()->inherits(fieldClass)) return;  // field of another class
        QObject* value = AComponent;
        // The variant is built from the pointer's address with the property's exact pointer type,
        // so the write needs no conversion. The inherits test above is what makes that type
        // correct.
        prop.write(this, QVariant(prop.metaType(), &value));
    } else {
        QVariant current = prop.read(this);
        // Clears the field only while it still holds this component, so a value put there since is
        // kept.
        if (current.value<QObject*>() != AComponent) return;
        QObject* value = nullptr;
        prop.write(this, QVariant(prop.metaType(), &value));
    }
}

// ---- class registry ----------------------------------------------------------------------

namespace {
QHash<QString, TComponentClass>& classRegistry() {
    // Built on first use, so classes can register during static initialisation in whatever order
    // files are initialised.
    static QHash<QString, TComponentClass> registry;
    return registry;
}
}  // namespace

void RegisterClass(TComponentClass AClass) {
    // Registering a second class under the same name replaces the first.
    if (AClass) classRegistry().insert(QString::fromLatin1(AClass->className()), AClass);
}

TComponentClass GetClass(const QString& ClassName) { return classRegistry().value(ClassName); }

TComponentClass FindClass(const QString& ClassName) {
    TComponentClass c = GetClass(ClassName);
    if (!c) throw EClassNotFound(LAYER_TEXT("Class %1 not found.").arg(ClassName));
    return c;
}
