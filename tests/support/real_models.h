// The shared folder of model files written by real modelling tools (3DS and LWO2), beside
// the repository or beside the folder of worktrees; tests that read it skip when it is absent.
// No file of it is ever copied into the project.
#pragma once
#include <filesystem>

std::filesystem::path real_models_folder();   // <...>/shared/models, whether it exists or not
