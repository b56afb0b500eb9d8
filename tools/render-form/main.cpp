// render-form: draws one form of the programs offscreen into a PNG, for reviewing layouts and
// for the README's pictures.
//   render-form --list
//   render-form NAME OUT.png [/ENGLISH | /SWEDISH]
// Message boxes that the form's creation handler shows are printed, not shown. The program
// ends right after the picture is written, without running destroy handlers, so no settings
// file is written.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FormRegistry.h"
#include "forms/Forms.h"
#include "forms/Native.h"
#include "forms/NativeObjects.h"
#include "system/MessageBox.h"

namespace {

class PrintedBoxes : public MessageBoxService {
 public:
  int Show(HWND, const String& Text, const String& Caption, unsigned) override {
    std::fprintf(stderr, "message box \"%s\": %s\n", ToUtf8(Caption).c_str(), ToUtf8(Text).c_str());
    return IDOK;
  }
};

int Usage() {
  std::fprintf(stderr,
               "usage: render-form --list | render-form NAME OUT.png [/ENGLISH | /SWEDISH]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc == 2 && std::string(argv[1]) == "--list") {
    for (const auto& entry : RegisteredForms()) std::printf("%s\n", entry.first.c_str());
    return 0;
  }
  if (argc < 3) return Usage();
  const auto found = RegisteredForms().find(argv[1]);
  if (found == RegisteredForms().end()) {
    std::fprintf(stderr, "no form \"%s\"; render-form --list names them\n", argv[1]);
    return 2;
  }
  const std::string out = argv[2];
  PrintedBoxes boxes;
  SetMessageBoxServiceForTests(&boxes);
  Application->Initialize(argc, argv);
  TForm* form = found->second();
  form->SetWindowState(wsNormal);
  form->Show();
  for (int i = 0; i < 5; ++i) Application->ProcessMessages();
  const QImage image = WidgetOf(form)->grab().toImage();
  if (!image.save(QString::fromStdString(out), "PNG")) {
    std::fprintf(stderr, "could not write %s\n", out.c_str());
    std::_Exit(1);
  }
  std::printf("%s: %dx%d\n", out.c_str(), image.width(), image.height());
  std::fflush(nullptr);
  std::_Exit(0);
}
