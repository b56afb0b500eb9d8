// TolloS, reporting its log's line count at the stop.
#include "CountedMains.h"
#include "Icons.h"
#include "Main.h"
#include "Password.h"

// Creates the main and password forms and hooks the line-count report to frmMain. It then runs the
// event loop until the application ends.
int main(int argc, char** argv) {
  Application->Initialize(argc, argv);
  Application->SetMainFormOnTaskbar(true);
  Application->SetTitle(u"Vallemo - Server 2010");
  Application->SetIcon(tollos::ServerIcon());
  Application->CreateForm(tollos::frmMain);
  Application->CreateForm(tollos::frmPassword);
  ReportLogLinesAtTheStop(tollos::frmMain);
  return Application->Run();
}
