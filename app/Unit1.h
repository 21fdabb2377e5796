#pragma once
// The main window: the customer list.

#include "ExtCtrls.h"
#include "Forms.h"

class TForm1 : public TForm {
    Q_OBJECT
    Q_CLASSINFO("layout", ":/layouts/Unit1.dfm")
    Q_PROPERTY(TPanel* Panel1 MEMBER Panel1 STORED false)

public:
    Q_INVOKABLE explicit TForm1(TComponent* AOwner);

    TPanel* Panel1 = nullptr;

    Q_INVOKABLE void FormCreate(TObject* Sender);
    Q_INVOKABLE void FormCloseQuery(TObject* Sender, bool& CanClose);
};

extern TForm1* Form1;
