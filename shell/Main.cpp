// Tivona: a spotlight over a still copy of the desktop.
#include <cstdio>
#include <exception>

#include "Backend.h"
#include "Forms.h"
#include "SpotlightForm.h"

int main() {
  const std::unique_ptr<TBackend> backend = MakeBackend();
  Backend = backend.get();
  TApplication application;
  TScreen screen;
  Application = &application;
  Forms::Screen = &screen;
  try {
    Application->Initialize();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tivona: %s\n", e.what());
    return 1;
  }
  Application->Title = "Tivona";
  Application->CreateForm(SpotlightForm);
  Application->Run();
  return Application->ExitCode();
}
