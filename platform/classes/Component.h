#pragma once
// The component model: objects, persistent objects and components with an owner.
//
// Ownership is the component model's own, not QObject's parent: the owner destroys what it owns,
// and a destroyed component leaves its owner's list. QObject's parent stays null.
// A class reference (TComponentClass) is a meta-object; every component class declares a
// `Q_INVOKABLE explicit TFoo(TComponent* AOwner)` constructor, so that CreateComponent can build
// it.

#include <QFlags>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

#include "Methods.h"

class TObject : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE TObject();
    ~TObject() override;
    QString ClassName() const;
    // Is this object's class ClassRef or a descendant of it?
    bool InheritsFrom(const QMetaObject* ClassRef) const;
};

class TPersistent : public TObject {
    Q_OBJECT
public:
    Q_INVOKABLE TPersistent();
    // Copies Source into this object; raises EConvertError when the classes do not fit.
    virtual void Assign(TPersistent* Source);
    // The object that owns this one for streaming (a TFont's control, for example).
    virtual TPersistent* GetOwner() { return nullptr; }

protected:
    virtual void AssignTo(TPersistent* Dest);
};

class TComponent;
using TComponentClass = const QMetaObject*;

enum class TOperation { opInsert, opRemove };

enum TComponentStateFlag {
    csLoading = 0x1,
    csReading = 0x2,
    csWriting = 0x4,
    csDestroying = 0x8,
    csDesigning = 0x10,
    csUpdating = 0x20,
};
Q_DECLARE_FLAGS(TComponentState, TComponentStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TComponentState)

class TComponent : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    // The component reader and writer mark what they read and write (csReading, csWriting).
    friend class TComponentReader;
    friend class TComponentWriter;

public:
    Q_INVOKABLE explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    // Virtual construction from a class reference: ComponentClass->newInstance(owner).
    // Raises EComponentError when the class has no owner constructor of its own.
    static TComponent* Create(TComponentClass ComponentClass, TComponent* AOwner);

    // Destroys the component; FreeAndNil is the form that is safe on nullptr.
    void Free() { delete this; }

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return int(FComponents.size()); }
    TComponent* Components(int Index) const;
    int ComponentIndex() const;
    TComponent* FindComponent(const QString& AName) const;
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);
    void DestroyComponents();

    QString Name() const { return FName; }
    // A name is an identifier (or empty), unique among the owner's components without regard
    // to letter case; a duplicate raises EComponentError naming it.
    virtual void SetName(const QString& NewName);
    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }

    TComponentState ComponentState() const { return FComponentState; }
    void SetDesigning(bool Value);
    bool IsDesigning() const { return FComponentState.testFlag(csDesigning); }
    bool IsLoading() const { return FComponentState.testFlag(csLoading); }
    bool IsDestroying() const { return FComponentState.testFlag(csDestroying); }

    // Asks AComponent to tell this component when it is destroyed (Notification opRemove).
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

    // Streaming hooks, used by the component reader and writer.
    // Children written inside this component's object block (a form writes what it owns).
    virtual void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root);
    // The component that a child read inside this one's object block belongs to (a control's
    // parent); the reader calls SetParentComponent with the enclosing component.
    // A class whose instances have a parent also declares Q_CLASSINFO("HasParent", "true"), so
    // that ClassHasParent can tell it from the class alone.
    virtual bool HasParent() const { return false; }
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual void SetParentComponent(TComponent* Value);
    // Called by the reader around reading the component's stored properties.
    void BeginLoading() { FComponentState |= csLoading | csReading; }
    void EndReading() { FComponentState &= ~TComponentState(csReading); }
    // The component's properties have been read: clears csLoading; classes finish set-up here.
    virtual void Loaded();

    // The meta-object's own field properties (declared STORED false, of a component pointer type
    // and named like a component) follow the owned component of that name, as a form's fields do.
    void UpdateFieldReference(TComponent* AComponent, bool Set);

protected:
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    // Marks the component as being destroyed; called first by every destructor that needs it.
    void Destroying();
    virtual void ValidateRename(TComponent* AComponent, const QString& CurName,
                                const QString& NewName);
    void SetComponentState(TComponentState State) { FComponentState = State; }

private:
    TComponent* FOwner = nullptr;
    QList<TComponent*> FComponents;
    QList<TComponent*> FFreeNotifies;
    QString FName;
    int FTag = 0;
    TComponentState FComponentState;

    void Insert(TComponent* AComponent);
    void Remove(TComponent* AComponent);
    void ChangeName(const QString& NewName);
};

bool IsValidIdent(const QString& Ident);

// Do instances of the class have a parent? True when it or an ancestor declares
// Q_CLASSINFO("HasParent", "true").
bool ClassHasParent(TComponentClass AClass);

// Class registration: the reader finds a class by the name written in a stream.
void RegisterClass(TComponentClass AClass);
TComponentClass FindClass(const QString& ClassName);  // raises EClassNotFound
TComponentClass GetClass(const QString& ClassName);   // nullptr when not registered

// Frees the object and clears the pointer first, as the program's destructors do.
template <typename T>
void FreeAndNil(T*& Obj) {
    T* tmp = Obj;
    Obj = nullptr;
    delete tmp;
}
