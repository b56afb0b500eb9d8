// The chat server's program: the application, its main window (which starts listening) and
// the password dialog, then the message loop until the main window closes.
#include "Icons.h"
#include "Main.h"
#include "Password.h"

int main(int argc, char** argv) {
  Application->Initialize(argc, argv);
  Application->SetMainFormOnTaskbar(true);
  Application->SetTitle(tollos::ProgramTitle);
  Application->SetIcon(tollos::ServerIcon());
  Application->CreateForm(tollos::frmMain);
  Application->CreateForm(tollos::frmPassword);
  return Application->Run();
}
