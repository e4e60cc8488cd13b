/*
 * Looks for shared/models one folder, then two folders, above the source folder, and returns the
 * first that exists; otherwise it returns the one-up path.
 */
#include "support/real_models.h"

std::filesystem::path real_models_folder()
{
    namespace fs = std::filesystem;
    for (const char* up : {"..", "../.."}) {
        const fs::path p = fs::path(TRAVEK_SOURCE_DIR) / up / "shared" / "models";
        if (fs::exists(p)) return p;
    }
    return fs::path(TRAVEK_SOURCE_DIR) / ".." / "shared" / "models";
}
