// Tollo, reporting its log's line count at the stop.
#include "CountedMains.h"
#include "Main.h"
#include "Options.h"

int main(int argc, char** argv) {
  Application->Initialize(argc, argv);
  Application->SetMainFormOnTaskbar(true);
  Application->SetTitle(u"Vallemo 2010");
  Application->CreateForm(tollo::frmMain);
  Application->CreateForm(tollo::frmOptions);
  ReportLogLinesAtTheStop(tollo::frmMain);
  return Application->Run();
}
