/*
 * Creates the main form and runs the event loop until exit.
 */
#include "Forms.h"
#include "Unit1.h"

int main() {
    Application->Initialize();
    Application->SetMainFormOnTaskBar(true);
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
