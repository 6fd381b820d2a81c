/*
 * Defines kNameBreakers for POSIX, where it holds the slash alone.
 */
#include "runtime/grid/argument_text.h"

namespace qxgrid {

const std::string_view kNameBreakers = "/";

}  // namespace qxgrid
