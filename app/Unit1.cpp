#include "Unit1.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) { CreateFromLayout(); }

void TForm1::FormCreate(TObject*) {}

void TForm1::FormCloseQuery(TObject*, bool&) {}

namespace {
const bool registered = (RegisterClass(&TForm1::staticMetaObject), true);
}  // namespace
