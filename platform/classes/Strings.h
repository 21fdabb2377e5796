#pragma once
// String lists: TStrings is the abstract ordered list of strings (indexed from 0) that list boxes,
// queries and pick lists expose; TStringList keeps its strings in memory.

#include <QStringList>

#include "Component.h"

class TStrings : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QStringList Strings READ ToStringList WRITE SetStringList)

public:
    TStrings();

    int Count() const { return GetCount(); }
    QString Strings(int Index) const { return Get(Index); }
    QString operator[](int Index) const { return Get(Index); }
    void SetStrings(int Index, const QString& S) { Put(Index, S); }

    virtual int Add(const QString& S);
    void AddStrings(const QStringList& List);
    virtual void Insert(int Index, const QString& S) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;
    // Whole-entry search without regard to letter case; -1 when absent.
    virtual int IndexOf(const QString& S) const;

    QString Text() const;  // lines joined with line breaks, each one ended
    void SetText(const QString& Value);
    QStringList ToStringList() const;
    void SetStringList(const QStringList& List);

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    void Assign(TPersistent* Source) override;

    TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& Value) { FOnChange = Value; }

protected:
    virtual QString Get(int Index) const = 0;
    virtual int GetCount() const = 0;
    virtual void Put(int Index, const QString& S);
    // Called with true when the first BeginUpdate starts and false when the last EndUpdate ends.
    virtual void SetUpdateState(bool Updating);
    void Changed();
    void CheckIndex(int Index, int Limit) const;

private:
    int FUpdateCount = 0;
    TNotifyEvent FOnChange;
};

class TStringList : public TStrings {
    Q_OBJECT
public:
    Q_INVOKABLE TStringList();
    void Insert(int Index, const QString& S) override;
    void Delete(int Index) override;
    void Clear() override;

protected:
    QString Get(int Index) const override;
    int GetCount() const override { return int(FList.size()); }
    void Put(int Index, const QString& S) override;

private:
    QStringList FList;
};
