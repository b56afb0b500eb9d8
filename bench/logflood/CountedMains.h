#pragma once
// The programs as they are, with one addition for the benchmark: at the start of the stop
// (the main window's destroy handler) each writes "log lines: N" to its standard error, N
// the lines its log view holds then. From that moment nothing more reaches the log.
#include <cstdio>

#include "forms/Forms.h"

template <class MainForm>
void ReportLogLinesAtTheStop(MainForm* Form) {
  TNotifyEvent destroy = Form->OnDestroy;
  Form->OnDestroy = [Form, destroy](TObject* Sender) {
    std::fprintf(stderr, "log lines: %d\n", Form->RE_Messages->Lines()->Count());
    std::fflush(stderr);
    if (destroy) destroy(Sender);
  };
}
