#pragma once
// The application object. The program's main block:
//
//   int main(int argc, char** argv) {
//     Application->Initialize(argc, argv);
//     Application->SetMainFormOnTaskbar(true);
//     Application->SetTitle(u"Vallemo 2010");
//     Application->CreateForm(frmMain);      // the first form created is the main form
//     Application->CreateForm(frmOptions);
//     return Application->Run();             // until the main form closes; then the forms
//   }                                        // are destroyed (OnDestroy), last created first
//
// Without a reachable display Initialize prints one line on standard error and ends the
// process with exit code 1. An exception while a form is created is shown in an error box
// with its message and the process ends with exit code 1. SIGTERM, SIGINT and SIGHUP close the main form as the
// desktop's close does, so the destroy handlers run. UI thread only, but for QueueCall and
// Synchronize.
#include <exception>
#include <functional>
#include <vector>

#include "forms/Bitmap.h"
#include "forms/Component.h"

class TForm;

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // Creates the toolkit's application object (once; tests that made their own skip this).
  void Initialize(int& argc, char** argv);
  // Every main window is on the desktop's taskbar here: the programs' setting changes nothing.
  void SetMainFormOnTaskbar(bool) {}
  String Title() const { return title_; }
  void SetTitle(const String& Title);
  // The program's icon: every window of the program shows it (clNone pixels transparent).
  void SetIcon(const TBitmap& Icon);

  // Constructs a T owned by the application, stores it in Reference, then runs its OnCreate.
  template <class T>
  void CreateForm(T*& Reference) {
    CreateFormWith([this, &Reference]() -> TForm* {
      Reference = new T(this);
      return Reference;
    });
  }
  TForm* MainForm() const { return mainForm_; }

  // Shows the main form as its window state says (minimised with a notification area: not at
  // all, only its tray icon; without one: minimised on the taskbar) and runs the message
  // loop until the main form closes; then destroys the forms. Returns the exit code, 0.
  int Run();
  // Handles every waiting message and returns when none is left; never waits.
  void ProcessMessages();
  // Ends the message loop (and any modal form, with mrCancel) once control returns to it.
  void Terminate();
  bool Terminated() const { return terminated_; }

  // Shows the error box for an exception that escaped a handler: the message under the title.
  void ShowException(const std::exception& Error);
  void ShowException(std::exception_ptr Error);

  // Hand-offs to the UI thread, from any thread: see TThread::Queue and TThread::Synchronize.
  void QueueCall(std::function<void()> Method);
  void Synchronize(std::function<void()> Method);

  // Runs OnDestroy of every form created here, last created first, and deletes them; the next
  // form created becomes the main form. Run does this at its end; tests call it themselves.
  void DestroyForms();

  // Platform use.
  void FormDestroyed(TForm* Form);
  void MainFormClosed();

 private:
  void CreateFormWith(const std::function<TForm*()>& Make);
  std::vector<TForm*> forms_;
  TForm* mainForm_ = nullptr;
  String title_;
  bool terminated_ = false;
  // Ends the message loop while Run is in it; empty otherwise.
  std::function<void()> quitMainLoop_;
};

extern TApplication* Application;
