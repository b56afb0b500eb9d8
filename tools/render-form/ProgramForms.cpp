// The server's windows, created as its program start creates them (each one's creation
// handler runs; the main window also starts listening on its port). The client's are in
// ClientForms.cpp.
#include "FormRegistry.h"
#include "forms/Application.h"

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

}  // namespace
