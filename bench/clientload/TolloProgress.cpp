// Tollo as it is, with what the client load needs to see from outside: every 100 ms it writes
// "log lines: N" to its standard error (N the lines added to its log so far, counting those
// that its bound has dropped since, so that a long run is counted whole), and at the stop (the
// main window's destroy handler) the last line of each sender named in CLIENTLOAD_SENDERS
// (names separated by commas) as "last: <line>", found from the log's end.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "Main.h"
#include "Options.h"
#include "forms/Forms.h"

namespace {

// The log's lines as added: each change of a chat log is one line added (the client only
// appends while a chat runs). UI thread only.
std::shared_ptr<long> CountLinesAdded(TRichEdit* Log) {
  auto added = std::make_shared<long>(Log->Lines()->Count());
  TNotifyEvent change = Log->OnChange;
  Log->OnChange = [added, change](TObject* Sender) {
    ++*added;
    if (change) change(Sender);
  };
  return added;
}

void ReportProgress(tollo::TfrmMain* Form, std::shared_ptr<long> Added) {
  // Owned by the form; runs on the UI thread, between hand-offs.
  auto* timer = new TTimer(Form);
  timer->SetInterval(100);
  timer->OnTimer = [Added](TObject*) {
    std::fprintf(stderr, "log lines: %ld\n", *Added);
    std::fflush(stderr);
  };
  timer->SetEnabled(true);
}

void ReportLastLinesAtTheStop(tollo::TfrmMain* Form, std::shared_ptr<long> Added) {
  const char* senders = std::getenv("CLIENTLOAD_SENDERS");
  std::set<std::string> names;
  for (std::string rest = senders != nullptr ? senders : ""; !rest.empty();) {
    const size_t comma = rest.find(',');
    names.insert("<" + rest.substr(0, comma) + ">");
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
  }
  TNotifyEvent destroy = Form->OnDestroy;
  Form->OnDestroy = [Form, destroy, names, Added](TObject* Sender) mutable {
    TStrings* lines = Form->RE_Messages->Lines();
    std::fprintf(stderr, "log lines: %ld\n", *Added);
    for (int i = lines->Count() - 1; i >= 0 && !names.empty(); --i) {
      const std::string line = ToUtf8(lines->Strings(i));
      // "[HH:MM] <name> text"
      const size_t open = line.find(" <"), close = line.find("> ");
      if (open == std::string::npos || close == std::string::npos) continue;
      if (names.erase(line.substr(open + 1, close - open)) == 1)
        std::fprintf(stderr, "last: %s\n", line.c_str());
    }
    std::fflush(stderr);
    if (destroy) destroy(Sender);
  };
}

}  // namespace

int main(int argc, char** argv) {
  Application->Initialize(argc, argv);
  Application->SetMainFormOnTaskbar(true);
  Application->SetTitle(u"Vallemo 2010");
  Application->CreateForm(tollo::frmMain);
  Application->CreateForm(tollo::frmOptions);
  auto added = CountLinesAdded(tollo::frmMain->RE_Messages);
  ReportProgress(tollo::frmMain, added);
  ReportLastLinesAtTheStop(tollo::frmMain, added);
  return Application->Run();
}
