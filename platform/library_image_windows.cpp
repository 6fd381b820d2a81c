// Windows maps a DLL's sections through its own loader, which refuses a file
// cut short with an error of its own: nothing to judge beforehand.
#include "platform/library_image.h"

namespace zeljixo::platform {

LibraryImage checkLibraryImage(const char*) { return LibraryImage::unknown; }

}  // namespace zeljixo::platform
