#pragma once
// The forms that render-form can draw, by name. A program's forms are registered in a file of
// this folder (e.g. ServerForms.cpp) with one line each:
//
//   static FormRegistration mainForm("server.frmMain", [] {
//     tollos::TfrmMain* form = nullptr;
//     Application->CreateForm(form);  // its creation handler runs, as at program start
//     return form;
//   });
//
// and that file plus the program's library are added to the tool in CMakeLists.txt.
#include <functional>
#include <map>
#include <string>

#include "forms/Form.h"

using FormFactory = std::function<TForm*()>;

std::map<std::string, FormFactory>& RegisteredForms();

struct FormRegistration {
  FormRegistration(const char* Name, FormFactory Factory) {
    RegisteredForms()[Name] = std::move(Factory);
  }
};
