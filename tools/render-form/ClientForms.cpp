// The client's forms for render-form: the main window as it starts, the main window in a
// chat (its replies applied by the client's own reply handling), and the options dialog.
#include "ClientThread.h"
#include "FormRegistry.h"
#include "Main.h"
#include "Options.h"

namespace {

tollo::TfrmMain* CreateMain() {
  Application->SetTitle(u"Vallemo 2010");
  Application->CreateForm(tollo::frmMain);
  return tollo::frmMain;
}

// Applies one reply as the reader thread would hand it over.
void Apply(const String& Kind, const String& Name, const String& Data) {
  tollo::ClientThread->Reply = {Kind, Name, Data};
  tollo::ClientThread->ProcessReply();
}

FormRegistration mainForm("client.frmMain", [] { return CreateMain(); });

FormRegistration chat("client.frmMain.chat", [] {
  tollo::TfrmMain* form = CreateMain();
  tollo::LogInUserName = u"anna";
  tollo::LogInHost = u"127.0.0.1";
  form->SetCaption(Application->Title() + u" - anna @ 127.0.0.1");
  form->lbUsers->SetEnabled(true);
  form->btnLogIn->SetEnabled(false);
  form->btnLogOut->SetEnabled(true);
  form->RE_Messages->SetEnabled(true);
  form->txtMessage->SetEnabled(true);
  form->btnSend->SetEnabled(true);
  Apply(u"LF", u"anna", u"bob,anna");
  Apply(u"LA", u"carl", u"bob,anna,carl");
  Apply(u"M", u"bob", u"Hi all, lunch at twelve?");
  Apply(u"M", u"anna", u"Sounds good!");
  Apply(u"M", u"carl", u"Count me in.");
  Apply(u"LD", u"bob", u"anna,carl");
  form->txtMessage->SetText(u"See you there");
  return form;
});

FormRegistration options("client.frmOptions", [] {
  CreateMain();
  Application->CreateForm(tollo::frmOptions);
  return tollo::frmOptions;
});

}  // namespace
