/*
 * Keeps the name-to-factory map, built on its first call from any registration.
 */
#include "FormRegistry.h"

std::map<std::string, FormFactory>& RegisteredForms() {
  static std::map<std::string, FormFactory> forms;
  return forms;
}
