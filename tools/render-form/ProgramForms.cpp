// The windows of TolloS and Tollo, created as their program start creates them (each one's
// creation handler runs; the server's main window also starts listening on its port).
#include "FormRegistry.h"
#include "forms/Application.h"

#include "../../client/Main.h"
#include "../../client/Options.h"
#include "../../server/Main.h"
#include "../../server/Password.h"

namespace {

template <class T>
FormFactory Create(T*& Reference) {
  return [&Reference] {
    Application->CreateForm(Reference);
    return Reference;
  };
}

FormRegistration serverMain("server.frmMain", Create(tollos::frmMain));
FormRegistration serverPassword("server.frmPassword", Create(tollos::frmPassword));
FormRegistration clientMain("client.frmMain", Create(tollo::frmMain));
FormRegistration clientOptions("client.frmOptions", Create(tollo::frmOptions));

}  // namespace
