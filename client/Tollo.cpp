// The main block of the chat client Tollo.
#include "Glyphs.h"
#include "Main.h"
#include "Options.h"

int main(int argc, char** argv) {
  Application->Initialize(argc, argv);
  Application->SetMainFormOnTaskbar(true);
  Application->SetTitle(tollo::ProgramTitle);
  Application->SetIcon(tollo::ProgramIcon());
  Application->CreateForm(tollo::frmMain);
  Application->CreateForm(tollo::frmOptions);
  return Application->Run();
}
